/*
 * Builds and inspects the fixtures for the tar tests. It writes files and folders under QTest
 * checks and flattens a tree into a path-to-bytes map, so two trees can be compared with one
 * QCOMPARE. It also assembles raw ustar blocks by hand, with long-name and pax records, and parses
 * header names back out of an archive, without using the archive code under test. The rest drives
 * that code and peer tools: draining a stream source, feeding the extractor in cycled slices, and
 * running an external program under a UTF-8 locale.
 */
#include "archivetestkit.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <cstring>

namespace ArchiveTestKit {

void writeFile(const QString& path, const QByteArray& content)
{
    // Parent folders are created first, so a path several levels deep works in one call. A failed
    // check returns from this helper only; the running test is still marked failed.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

void makeDir(const QString& path)
{
    QVERIFY2(QDir().mkpath(path), qPrintable(path));
}

QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> tree;
    // Hidden and system entries are listed too. Without FollowSymlinks the iterator does not
    // descend into linked folders, so a link is recorded once as a link.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = base.relativeFilePath(info.filePath());
        // The link test comes before the folder test because isDir() is also true for a link to a
        // folder.
        if (info.isSymLink()) {
            tree.insert(relative, "<link>" + QFile::encodeName(info.symLinkTarget()));
        } else if (info.isDir()) {
            tree.insert(relative, "<dir>");
        } else {
            QFile file(info.filePath());
            // A file that cannot be opened gets a marker instead of stopping the walk, so the
            // comparison still shows where it is.
            if (!file.open(QIODevice::ReadOnly))
                tree.insert(relative, "<unreadable>");
            else
                tree.insert(relative, file.readAll());
        }
    }
    return tree;
}

QByteArray drain(TarArchive::TarStreamSource& source, QList<qsizetype>* chunkSizes)
{
    QByteArray all;
    // The first empty chunk ends the loop, so an empty chunk is taken as the end of the stream.
    for (QByteArray chunk = source.nextChunk(); !chunk.isEmpty(); chunk = source.nextChunk()) {
        all += chunk;
        if (chunkSizes)
            chunkSizes->append(chunk.size());
    }
    return all;
}

static qint64 octal(const char* field, int width)
{
    qint64 value = 0;
    // Reads digits until the width runs out or a non-octal byte appears, such as the NUL or space
    // ending a field. "00000001750" gives 1000, and a field starting with a space gives 0.
    for (int i = 0; i < width && field[i] >= '0' && field[i] <= '7'; ++i)
        value = value * 8 + (field[i] - '0');
    return value;
}

QStringList headerNames(const QByteArray& archive)
{
    QStringList names;
    QByteArray longName;
    bool haveLong = false;
    // Stops at an all-zero block, or when less than a full 512-byte block is left.
    for (qsizetype pos = 0; pos + 512 <= archive.size();) {
        const char* h = archive.constData() + pos;
        if (QByteArray(h, 512).count('\0') == 512)
            break;
        const qint64 size = octal(h + 124, 12);
        // Data rounds up to whole blocks: size 0 takes none, 512 takes 1 and 513 takes 2.
        const qint64 dataBlocks = (size + 511) / 512;
        // A type 'L' record carries the name of the next header. Its data is kept with trailing
        // NULs removed, and no name is listed for the record itself. Other types, pax ones
        // included, are listed.
        if (h[156] == 'L') {
            longName = archive.mid(pos + 512, size);
            while (longName.endsWith('\0'))
                longName.chop(1);
            haveLong = true;
        } else {
            // qstrnlen caps the read at the 100-byte name field, which may have no terminator. The
            // prefix field is not joined in.
            names.append(QString::fromUtf8(haveLong ? longName : QByteArray(h, qstrnlen(h, 100))));
            haveLong = false;
        }
        pos += 512 * (1 + dataBlocks);
    }
    return names;
}

QByteArray rawHeader(const QByteArray& name, char type, qint64 size, const QByteArray& sizeField,
                     const QByteArray& prefix)
{
    QByteArray h(512, '\0');
    // Fields sit at the ustar offsets: name 0, mode 100, uid 108, gid 116, size 124, mtime 136,
    // checksum 148, type 156, magic and version 257, prefix 345. A name longer than 100 bytes is
    // cut.
    std::memcpy(h.data(), name.constData(), std::min<qsizetype>(name.size(), 100));
    std::memcpy(h.data() + 100, "0000644", 7);
    std::memcpy(h.data() + 108, "0000000", 7);
    std::memcpy(h.data() + 116, "0000000", 7);
    if (sizeField.isEmpty())
        std::memcpy(h.data() + 124, QByteArray::number(size, 8).rightJustified(11, '0').constData(), 11);
    else
        std::memcpy(h.data() + 124, sizeField.constData(), std::min<qsizetype>(sizeField.size(), 12));
    std::memcpy(h.data() + 136, "14500000000", 11);
    h[156] = type;
    std::memcpy(h.data() + 257,
                "ustar\0"
                "00",
                8);
    std::memcpy(h.data() + 345, prefix.constData(), std::min<qsizetype>(prefix.size(), 155));
    // The checksum is summed with its own field read as eight spaces. The sum is at most 512 × 255
    // = 130560, octal 377000, so six digits always fit. A NUL and one of those spaces end the
    // field.
    std::memset(h.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (char c : std::as_const(h))
        sum += static_cast<unsigned char>(c);
    std::memcpy(h.data() + 148, QByteArray::number(sum, 8).rightJustified(6, '0').constData(), 6);
    h[154] = '\0';
    return h;
}

static QByteArray padded(const QByteArray& data)
{
    // Pads up to the next block boundary: 700 bytes gain 324, and 0 or 512 gain none.
    return data + QByteArray((512 - data.size() % 512) % 512, '\0');
}

QByteArray rawEntry(const QByteArray& name, char type, const QByteArray& content)
{
    return rawHeader(name, type, content.size()) + padded(content);
}

QByteArray rawLongName(const QByteArray& name)
{
    // The name is stored with a terminating NUL, which headerNames() strips again.
    return rawEntry("././@LongLink", 'L', name + '\0');
}

QByteArray rawPax(const QList<QPair<QByteArray, QByteArray>>& records, char type)
{
    QByteArray data;
    for (const auto& [key, value] : records) {
        const QByteArray body = ' ' + key + '=' + value + '\n';
        // The length counts its own digits.
        qsizetype length = body.size() + 1;
        while (QByteArray::number(length).size() + body.size() != length)
            ++length;
        data += QByteArray::number(length) + body;
    }
    return rawEntry("PaxHeaders/entry", type, data);
}

QByteArray endBlocks()
{
    // Two zero blocks mark the end of an archive.
    return QByteArray(1024, '\0');
}

int run(const QString& program, const QStringList& arguments, QByteArray* out, QByteArray* err)
{
    QProcess process;
    // Peers convert names by the locale's character set; ours are UTF-8.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C.UTF-8");
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // The wait is five minutes. A timeout gives -1 without reading any output.
    if (!process.waitForFinished(300000))
        return -1;
    if (out)
        *out += process.readAllStandardOutput();
    const QByteArray errors = process.readAllStandardError();
    if (err)
        *err += errors;
    // A crash also gives -1. A non-zero exit is logged with the program's stderr, but it is still
    // returned for the test to check.
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (process.exitCode() != 0)
        qWarning().noquote() << program << arguments.join(u' ') << "failed:" << errors;
    return process.exitCode();
}

void extractInPieces(const QByteArray& archive, const QString& folder, const QList<int>& pieces)
{
    TarArchive::TarExtractor extractor(folder);
    qsizetype pos = 0;
    for (int i = 0; pos < archive.size(); ++i) {
        // Slice sizes repeat in turn. With pieces {1, 511}, a 1024-byte archive goes in as 1, 511,
        // 1, 511; the last slice is clamped to the bytes left.
        const int size = pieces.at(i % pieces.size());
        extractor.write(QByteArrayView(archive).sliced(pos, std::min<qsizetype>(size, archive.size() - pos)));
        pos += size;
    }
    // finish() runs only after every byte has been written.
    extractor.finish();
}

} // namespace ArchiveTestKit

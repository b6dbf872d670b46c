/*
 * Table test for TransferEntry's formattedSize and iconName: each row builds a device entry from a
 * name, a folder flag and a size, then compares both strings. Rows pin the boundaries of each size
 * unit, show folders ignoring their name and size, and map extensions to icons, including case,
 * several dots and names with no usable extension.
 */
#include "transfers/transferentry.h"

#include <QTest>

class TransferEntryTest : public QObject
{
    Q_OBJECT

private slots:
    void sizeAndIcon_data();
    void sizeAndIcon();
};

void TransferEntryTest::sizeAndIcon_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isDirectory");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("formattedSize");
    QTest::addColumn<QString>("iconName");

    // 1 GiB, built as a 64-bit shift so the larger rows cannot overflow int.
    const qint64 gib = qint64(1) << 30;
    // Each unit's boundaries, on both sides.
    QTest::newRow("empty file") << "a.txt" << false << qint64(0) << "0 B"
                                << "doc.fill";
    QTest::newRow("largest byte count") << "a.txt" << false << qint64(1023) << "1023 B"
                                        << "doc.fill";
    QTest::newRow("one KB") << "a.txt" << false << qint64(1024) << "1.0 KB"
                            << "doc.fill";
    // 1048575 bytes is 1023.999… KB, shown with one decimal as 1024.0 KB; the unit only changes at
    // 1048576.
    QTest::newRow("largest KB") << "a.txt" << false << qint64(1048575) << "1024.0 KB"
                                << "doc.fill";
    QTest::newRow("one MB") << "a.txt" << false << qint64(1048576) << "1.0 MB"
                            << "doc.fill";
    QTest::newRow("largest MB") << "a.txt" << false << gib - 1 << "1024.0 MB"
                                << "doc.fill";
    // GB shows two decimals, while KB and MB show one.
    QTest::newRow("one GB") << "a.txt" << false << gib << "1.00 GB"
                            << "doc.fill";
    // 5 × 1073741824 + 268435456 = 5637144576 bytes, past 32 bits, which shows as 5.25 GB with no
    // truncation.
    QTest::newRow("beyond 32 bits") << "a.txt" << false << 5 * gib + gib / 4 << "5.25 GB"
                                    << "doc.fill";

    // Folders: a dash for the size and the folder icon, whatever the name or listed size.
    QTest::newRow("folder") << "Camera" << true << qint64(4096) << "—"
                            << "folder.fill";
    QTest::newRow("folder named like a film") << "a.mp4" << true << qint64(0) << "—"
                                              << "folder.fill";

    // Icons by the last extension, compared in lower case.
    QTest::newRow("upper-case photo") << "IMG.JPG" << false << qint64(1) << "1 B"
                                      << "photo.fill";
    for (const char* ext : {"jpeg", "png", "gif", "heic", "webp", "tiff", "bmp"})
        QTest::addRow("photo %s", ext) << QStringLiteral("p.") + ext << false << qint64(1) << "1 B"
                                       << "photo.fill";
    // MOV in capitals checks that the video list is also matched case-insensitively.
    for (const char* ext : {"mp4", "MOV", "m4v", "avi", "mkv", "webm", "flv", "wmv", "3gp", "mts", "m2ts"})
        QTest::addRow("film %s", ext) << QStringLiteral("v.") + ext << false << qint64(1) << "1 B"
                                      << "film.fill";
    for (const char* ext : {"zip", "rar", "7z", "tar", "gz"})
        QTest::addRow("archive %s", ext) << QStringLiteral("a.") + ext << false << qint64(1) << "1 B"
                                         << "archivebox.fill";
    // Only gz is looked at, and it is an archive too.
    QTest::newRow("only the last extension counts") << "backup.tar.gz" << false << qint64(1) << "1 B"
                                                    << "archivebox.fill";
    QTest::newRow("pdf") << "Paper.PDF" << false << qint64(1) << "1 B"
                         << "doc.richtext.fill";
    for (const char* ext : {"mp3", "wav", "flac", "aac", "m4a"})
        QTest::addRow("music %s", ext) << QStringLiteral("s.") + ext << false << qint64(1) << "1 B"
                                       << "music.note";
    QTest::newRow("no extension") << "README" << false << qint64(1) << "1 B"
                                  << "doc.fill";
    // A trailing dot leaves an empty last extension, so the jpg before it earns no photo icon.
    QTest::newRow("trailing dot") << "photo.jpg." << false << qint64(1) << "1 B"
                                  << "doc.fill";
    QTest::newRow("unknown extension") << "notes.md" << false << qint64(1) << "1 B"
                                       << "doc.fill";
    // A name with no dot has no extension, even when it spells one.
    QTest::newRow("extension inside the name only") << "jpg" << false << qint64(1) << "1 B"
                                                    << "doc.fill";
}

void TransferEntryTest::sizeAndIcon()
{
    QFETCH(QString, name);
    QFETCH(bool, isDirectory);
    QFETCH(qint64, size);

    TransferEntry entry;
    // The id is a root-level path built from the name, matching the ids the remote pane uses.
    entry.id = QStringLiteral("/") + name;
    entry.name = name;
    entry.isDirectory = isDirectory;
    entry.size = size;
    entry.source = TransferEntry::Source::device;

    // QTEST compares each value with the row's column of that name.
    QTEST(entry.formattedSize(), "formattedSize");
    QTEST(entry.iconName(), "iconName");
}

QTEST_GUILESS_MAIN(TransferEntryTest)
#include "tst_transferentry.moc"

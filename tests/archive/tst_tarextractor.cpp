/*
 * Exercises extraction of tar archives into a target folder: round trips of archives made by
 * TarStreamSource, header forms used by other writers, refusal of unsafe names and of links
 * already in the target, replacement of existing files, file system errors, digests of written
 * files, and cut-short input. Each case runs in a Sandbox whose target folder sits beside an
 * "outside" folder that is checked afterwards. Archives go in either as a file through extractTar
 * or in pieces through extractInPieces. Results are compared as maps from relative path to
 * content, where the value "<dir>" marks a folder.
 */
#include "archive/tararchive.h"
#include "archivetestkit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <system_error>

#include <unistd.h>

using namespace ArchiveTestKit;
using TarError = TarArchive::TarError;
using Tree = QMap<QString, QByteArray>;

namespace {

// A sandbox holding the target folder and, beside it, a folder no extraction may touch.
struct Sandbox
{
    QTemporaryDir dir;
    // Both paths are built from dir, which works because members are initialised in declaration
    // order and dir is declared first.
    QString target = dir.filePath("target");
    QString outside = dir.filePath("outside");

    // Leaves target empty and puts one known file in outside; verifyOutsideUntouched compares
    // against exactly this state.
    Sandbox()
    {
        makeDir(target);
        writeFile(outside + "/secret.txt", "secret");
    }
    // Every call writes to the same archive.tar beside target and outside, so a later call
    // replaces the earlier archive, and the sandbox root always holds exactly these three names.
    QByteArray archiveFile(const QByteArray& archive) const
    {
        const QString path = dir.filePath("archive.tar");
        writeFile(path, archive);
        return QFile::encodeName(path);
    }
    // Hidden entries are listed too, so any file that escaped the target into the sandbox root
    // shows up as an extra name. Outside must still hold only secret.txt with its original bytes.
    void verifyOutsideUntouched() const
    {
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"archive.tar", "outside", "target"}));
        QCOMPARE(snapshot(outside), (Tree{{"secret.txt", "secret"}}));
    }
};

// The tree covers a non-ASCII folder, an empty folder, an empty file, content of exactly one
// 512-byte block, content that is not a whole number of blocks, and a name over the 100-byte
// header field (45 three-byte characters plus ".txt" is 139 bytes).
Tree sourceTree()
{
    return {
        {"中文文件夹", "<dir>"},
        {"中文文件夹/照片.txt", "照片"},
        {"empty-folder", "<dir>"},
        {"empty-file", ""},
        {"block", QByteArray(512, 'b')},
        {"big", QByteArray(300001, 'g')},
        {"n", "<dir>"},
        {"n/" + QString(45, u'长') + ".txt", "long name"},
    };
}

// A "<dir>" value makes a folder and any other value a file with those bytes; QMap iterates in key
// order, so a folder such as "n" comes before "n/...".
void buildTree(const QString& root, const Tree& tree)
{
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        if (it.value() == "<dir>")
            makeDir(root + u'/' + it.key());
        else
            writeFile(root + u'/' + it.key(), it.value());
    }
}

// The temporary source folder is removed when this returns, which is fine because drain has
// already collected the whole archive in memory.
QByteArray archiveOf(const Tree& tree)
{
    QTemporaryDir source;
    buildTree(source.path(), tree);
    TarArchive::TarStreamSource stream(source.path());
    return drain(stream);
}

} // namespace

class TarExtractorTest : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void readsWritersVariants_data();
    void readsWritersVariants();
    void unsafeNamesAreRefused_data();
    void unsafeNamesAreRefused();
    void neverFollowsLinksInTarget_data();
    void neverFollowsLinksInTarget();
    void replacesExistingFilesWithoutWritingThrough();
    void fileSystemErrorsPassThrough();
    void digestsOfWhatWasWritten();
    void truncatedAnywhere();
    void missingEndBlocksKeepsExtractedFiles();
    void errorTexts();
};

void TarExtractorTest::roundTrip_data()
{
    // Each list holds piece sizes for extractInPieces; 511 and 513 make piece ends fall just
    // before and just after block edges.
    QTest::addColumn<QList<int>>("pieces"); // empty: extract from a file
    QTest::newRow("from file") << QList<int>{};
    QTest::newRow("one byte at a time") << QList<int>{1};
    QTest::newRow("pieces across block edges") << QList<int>{511, 513, 7, 4096};
    QTest::newRow("large pieces") << QList<int>{262144};
}

void TarExtractorTest::roundTrip()
{
    QFETCH(QList<int>, pieces);
    Sandbox box;
    const QByteArray archive = archiveOf(sourceTree());
    if (pieces.isEmpty())
        TarArchive::extractTar(box.archiveFile(archive), box.target);
    else
        extractInPieces(archive, box.target, pieces);
    // The result must equal the source tree, so the archive's root entry with an empty name leaves
    // nothing behind in the target.
    QCOMPARE(snapshot(box.target), sourceTree());
}

void TarExtractorTest::readsWritersVariants_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<Tree>("expected");

    // The "." segments are dropped, and folder "a" is created though the archive has no entry of
    // its own for it.
    QTest::newRow("dot segments") << rawEntry("./a/./b", '0', "ab") + endBlocks()
                                  << Tree{{"a", "<dir>"}, {"a/b", "ab"}};
    // The leading slash is removed, so an absolute name still lands inside the target.
    QTest::newRow("absolute name") << rawEntry("/abs/file", '0', "x") + endBlocks()
                                   << Tree{{"abs", "<dir>"}, {"abs/file", "x"}};
    // Backslashes count as separators and the empty segment between doubled slashes is dropped;
    // every folder on the way is created.
    QTest::newRow("backslashes and doubled slashes")
        << rawEntry("win\\dir//f", '0', "w") + endBlocks()
        << Tree{{"win", "<dir>"}, {"win/dir", "<dir>"}, {"win/dir/f", "w"}};
    // An empty name or "./" is the target itself and creates nothing, "d/" loses its trailing
    // slash, and type '\0' is read as a regular file, as old tar writers mark it.
    QTest::newRow("folder with trailing slash, root, old-style file")
        << rawEntry("", '5') + rawEntry("./", '5') + rawEntry("d/", '5') + rawEntry("old", '\0', "o") + endBlocks()
        << Tree{{"d", "<dir>"}, {"old", "o"}};
    // One zero block alone does not end the archive; the two end blocks do, and the entry after
    // them is never extracted.
    QTest::newRow("single zero block between entries, data after the end")
        << rawEntry("a", '0', "1") + QByteArray(512, '\0') + rawEntry("b", '0', "2") + endBlocks()
               + rawEntry("after-end", '0', "3")
        << Tree{{"a", "1"}, {"b", "2"}};
    // The content length comes from the base-256 size field; five content bytes plus 507 zeros
    // make one full block.
    QTest::newRow("base-256 size") << rawHeader("b256", '0', 0, QByteArray("\x80\0\0\0\0\0\0\0\0\0\0\x05", 12))
                                          + QByteArray("12345") + QByteArray(507, '\0') + endBlocks()
                                   << Tree{{"b256", "12345"}};
    // Three content bytes plus 509 zeros fill one block, matching the three-byte size the field
    // must yield.
    QTest::newRow("octal size: junk skipped, a space ends it")
        << rawHeader("sp", '0', 0, QByteArray("0x03 7\0", 7)) + QByteArray("abc") + QByteArray(509, '\0') + endBlocks()
        << Tree{{"sp", "abc"}};

    // 40 three-byte characters, a slash and 120 letters make 241 bytes; the header itself carries
    // only the first 99 bytes (33 whole characters), and the full name must come from the
    // long-name record.
    const QByteArray longName = QString(40, u'长').toUtf8() + '/' + QByteArray(120, 'n');
    QTest::newRow("long-name record") << rawLongName(longName) + rawEntry(longName.left(99), '0', "long") + endBlocks()
                                      << Tree{{QString(40, u'长'), "<dir>"}, {QString::fromUtf8(longName), "long"}};
    // The ustar prefix is joined to the name with a slash, and each of its segments becomes a
    // folder.
    QTest::newRow("ustar prefix field") << rawHeader("name.txt", '0', 2, {}, "pre/fix") + QByteArray("pf")
                                               + QByteArray(510, '\0') + endBlocks()
                                        << Tree{{"pre", "<dir>"}, {"pre/fix", "<dir>"}, {"pre/fix/name.txt", "pf"}};
    // The extended header's path and size replace the header's placeholder name and zero size, and
    // an mtime record does not stop extraction.
    QTest::newRow("extended header path and size")
        << rawPax({{"mtime", "1700000000.5"}, {"path", "中文/名字.txt"}, {"size", "5"}})
               + rawHeader("__/__.txt", '0', 0) + QByteArray("hello") + QByteArray(507, '\0') + endBlocks()
        << Tree{{"中文", "<dir>"}, {"中文/名字.txt", "hello"}};
    // Global and per-entry extended headers, symbolic link '2', hard link '1', FIFO '6' and volume
    // label 'V' produce nothing; the label's data must still be skipped so "kept" is read from the
    // right offset.
    QTest::newRow("links and metadata skipped, never created")
        << rawPax({{"comment", "global"}}, 'g') + rawPax({{"mtime", "1"}}) + rawHeader("sym", '2', 0)
               + rawHeader("hard", '1', 0) + rawEntry("fifo", '6') + rawEntry("vol", 'V', "label")
               + rawEntry("kept", '0', "k") + endBlocks()
        << Tree{{"kept", "k"}};
    // A long name given for a link belongs to that link, not to the file after it.
    QTest::newRow("long link name is not inherited")
        << rawLongName(QByteArray(150, 'l')) + rawHeader(QByteArray(100, 'l'), '2', 0) + rawPax({{"path", "pax-link"}})
               + rawHeader("pax-link", '2', 0) + rawEntry("short", '0', "s") + endBlocks()
        << Tree{{"short", "s"}};
}

void TarExtractorTest::readsWritersVariants()
{
    QFETCH(QByteArray, archive);
    QFETCH(Tree, expected);
    Sandbox box;
    TarArchive::extractTar(box.archiveFile(archive), box.target);
    QCOMPARE(snapshot(box.target), expected);
}

void TarExtractorTest::unsafeNamesAreRefused_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("name");
    // Each archive starts with a safe entry, so the test can check that files extracted before the
    // refusal are kept.
    const QByteArray before = rawEntry("ok", '0', "fine");
    QTest::newRow("../evil") << before + rawEntry("../evil", '0', "x") + endBlocks() << "../evil";
    QTest::newRow("a/../../b") << before + rawEntry("a/../../b", '0', "x") + endBlocks() << "a/../../b";
    // Though "x/.." would resolve to the target itself, it is still refused, so a ".." segment is
    // rejected rather than resolved.
    QTest::newRow("folder ..") << before + rawEntry("x/..", '5') + endBlocks() << "x/..";
    // Backslashes are separators here too, which makes this name begin with a ".." segment.
    QTest::newRow("backslash ..") << before + rawEntry("..\\evil", '0', "x") + endBlocks() << "..\\evil";
    // The reported name is the full one from the long-name record, not the header's "cut".
    QTest::newRow("via long name") << before + rawLongName("../../escape") + rawEntry("cut", '0', "x") + endBlocks()
                                   << "../../escape";
    QTest::newRow("via extended header") << before + rawPax({{"path", "../pax"}}) + rawEntry("cut", '0', "x")
                                                + endBlocks()
                                         << "../pax";
    // The explicit length keeps the NUL inside both the long name and the expected reported name.
    QTest::newRow("NUL inside a long name")
        << before + rawLongName(QByteArray("in\0side", 7)) + rawEntry("cut", '0', "x") + endBlocks()
        << QString::fromUtf8("in\0side", 7);
}

void TarExtractorTest::unsafeNamesAreRefused()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, name);
    Sandbox box;
    try {
        TarArchive::extractTar(box.archiveFile(archive), box.target);
        QFAIL("no error");
    } catch (const TarError& error) {
        QCOMPARE(error.kind(), TarError::Kind::unsafePath);
        QCOMPARE(error.path(), name);
        // The description is the fixed prefix followed by the name exactly as the archive gave it.
        QCOMPARE(error.description(), QStringLiteral("归档内含非法路径：") + name);
    }
    QCOMPARE(snapshot(box.target), (Tree{{"ok", "fine"}})); // what came before stays
    box.verifyOutsideUntouched();
}

void TarExtractorTest::neverFollowsLinksInTarget_data()
{
    // The link path is relative to the target; its parent folders are created before the link.
    QTest::addColumn<QString>("link");       // inside the target
    QTest::addColumn<QString>("linkTarget"); // "@" stands for the outside folder
    QTest::addColumn<QByteArray>("archive");
    QTest::newRow("file through a folder link") << "photos"
                                                << "@" << rawEntry("photos/passwd", '0', "x");
    // A relative link is resolved from the target folder, so "../outside" reaches the outside
    // folder.
    QTest::newRow("relative folder link") << "photos"
                                          << "../outside" << rawEntry("photos/new", '5');
    QTest::newRow("folder entry on a link") << "photos"
                                            << "@" << rawEntry("photos", '5');
    QTest::newRow("nested folders through a link") << "deep/inner"
                                                   << "@" << rawEntry("deep/inner/a/b/x", '0', "x");
    // Writing through this link would overwrite outside/secret.txt.
    QTest::newRow("file entry on a file link") << "secret.txt"
                                               << "@/secret.txt" << rawEntry("secret.txt", '0', "x");
    // The link points at a name that does not exist yet, so following it would create a file
    // outside; verifyOutsideUntouched would then see it.
    QTest::newRow("dangling link") << "ghost"
                                   << "@/created-by-tar" << rawEntry("ghost", '0', "x");
    // Only the long-name record names "photos/..."; the header's "cut" does not touch the link.
    QTest::newRow("link named by a long name")
        << "photos"
        << "@" << rawLongName("photos/" + QByteArray(120, 'p')) + rawEntry("cut", '0', "x");
}

void TarExtractorTest::neverFollowsLinksInTarget()
{
    QFETCH(QString, link);
    QFETCH(QString, linkTarget);
    QFETCH(QByteArray, archive);
    Sandbox box;
    const QString linkPath = box.target + u'/' + link;
    makeDir(QFileInfo(linkPath).absolutePath());
    // An "@" prefix is replaced by the absolute outside path; other link targets stay as written.
    const QString resolved = linkTarget.startsWith(u'@') ? box.outside + linkTarget.mid(1) : linkTarget;
    QCOMPARE(::symlink(QFile::encodeName(resolved).constData(), QFile::encodeName(linkPath).constData()), 0);

    // Both runs share one sandbox, so the first run must leave the link in place for the second to
    // meet it too; the streamed run feeds 100-byte pieces.
    for (const bool streamed : {false, true}) {
        try {
            if (streamed)
                extractInPieces(archive + endBlocks(), box.target, {100});
            else
                TarArchive::extractTar(box.archiveFile(archive + endBlocks()), box.target);
            QFAIL("no error");
        } catch (const TarError& error) {
            // The text names the local link, not the archive, as what stood in the way.
            QCOMPARE(error.kind(), TarError::Kind::localLink);
            // The error carries the path of the link inside the target, not the name from the
            // archive.
            QCOMPARE(error.path(), linkPath);
            QVERIFY2(error.description().contains(linkPath), qPrintable(error.description()));
        }
        box.verifyOutsideUntouched();
        // The link itself must survive: refusing does not mean removing it.
        QVERIFY(QFileInfo(linkPath).isSymLink());
    }
}

void TarExtractorTest::replacesExistingFilesWithoutWritingThrough()
{
    Sandbox box;
    // 5000 bytes are replaced by three, so any leftover tail of the old content would show up in
    // the snapshot.
    writeFile(box.target + "/existing", QByteArray(5000, 'o'));
    // A hard link shares its data with outside/secret.txt, so writing into the existing file in
    // place would change the outside file as well.
    QCOMPARE(::link(QFile::encodeName(box.outside + "/secret.txt").constData(),
                    QFile::encodeName(box.target + "/hardlinked").constData()),
             0);
    TarArchive::extractTar(
        box.archiveFile(rawEntry("existing", '0', "new") + rawEntry("hardlinked", '0', "mine") + endBlocks()),
        box.target);
    QCOMPARE(snapshot(box.target), (Tree{{"existing", "new"}, {"hardlinked", "mine"}}));
    box.verifyOutsideUntouched();
}

void TarExtractorTest::fileSystemErrorsPassThrough()
{
    // A file entry where a folder already stands, and an entry below an existing file, both fail
    // with std::system_error rather than TarError.
    for (const QByteArray& archive : {rawEntry("dir", '0', "x"), rawEntry("file/below", '0', "x")}) {
        Sandbox box;
        makeDir(box.target + "/dir");
        writeFile(box.target + "/file", "f");
        QVERIFY_THROWS_EXCEPTION(std::system_error,
                                 TarArchive::extractTar(box.archiveFile(archive + endBlocks()), box.target));
    }
    // In folders the extractor made itself, a folder an earlier entry put at a file's name fails
    // that file too, and its part file goes.
    for (const QByteArray& archive :
         {rawEntry("d", '5') + rawEntry("d", '0', "x"), rawEntry("made/d", '5') + rawEntry("made/d", '0', "x")}) {
        Sandbox box;
        // The "fresh" folder does not exist yet; the extractor creates it, so the folders below it
        // are ones it made.
        const QString fresh = box.target + "/fresh";
        QVERIFY_THROWS_EXCEPTION(std::system_error,
                                 TarArchive::extractTar(box.archiveFile(archive + endBlocks()), fresh));
        const Tree left = snapshot(fresh);
        // Each archive leaves only its folder, with neither the file nor a part file; either tree
        // is accepted because the two iterations use different archives.
        QVERIFY2(left == (Tree{{"d", "<dir>"}}) || left == (Tree{{"made", "<dir>"}, {"made/d", "<dir>"}}),
                 qPrintable(left.keys().join(u' ')));
    }
}

// Every file put in place has the digest of its bytes under the name the archive gives it; a
// name given twice has the later file's, and what is never created has none.
void TarExtractorTest::digestsOfWhatWasWritten()
{
    const QByteArray whole = archiveOf(sourceTree());
    // Chopping 1024 bytes removes the two end blocks so more entries can follow; "./twice" and
    // "twice" name the same file, and the link entry is never created.
    const QByteArray archive = whole.chopped(1024) + rawEntry("./twice", '0', "first")
                               + rawEntry("twice", '0', "second") + rawEntry("link", '2') + endBlocks();
    Sandbox box;
    TarArchive::TarExtractor extractor(box.target);
    // Digests are only collected when asked for before any data is written.
    extractor.keepDigests();
    // 700 is not a multiple of 512, so headers and contents are split across writes; the last
    // slice is shorter.
    for (qsizetype at = 0; at < archive.size(); at += 700)
        extractor.write(QByteArrayView(archive).sliced(at, std::min<qsizetype>(700, archive.size() - at)));
    extractor.finish();

    QMap<QString, QString> expected;
    Tree files = sourceTree();
    files.insert("twice", "second");
    // Only files get a digest, keyed by the name under which the archive put them; folders get
    // none.
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.value() != "<dir>")
            expected.insert(it.key(), QString::fromLatin1(
                                          QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex()));
    }
    QCOMPARE(extractor.digests().toMap(), expected);
}

// Cut at every block edge and inside headers, long-name data, content and padding, over a folder
// holding an older version of every file: each file is then either as it was or complete, never
// cut short, and no part file is left behind.
void TarExtractorTest::truncatedAnywhere()
{
    Tree tree = sourceTree();
    // A 1500-byte file replaces the large one so that every cut stays cheap while cuts still fall
    // inside content spanning three blocks.
    tree.remove("big");
    tree.insert("mid", QByteArray(1500, 'm'));
    Tree older;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        older.insert(it.key(), it.value() == "<dir>" ? it.value() : "older " + it.key().toUtf8());
    const QByteArray archive = archiveOf(tree);
    QList<qsizetype> cuts;
    // For each block the cuts land at its start, one byte in, the middle and its last byte; cut 0
    // gives an empty archive.
    for (qsizetype at = 0; at < archive.size(); at += 512)
        cuts << at << at + 1 << at + 300 << at + 511;
    for (qsizetype cut : std::as_const(cuts)) {
        // Only the last block's offsets 300 and 511 can reach past the end.
        if (cut >= archive.size())
            continue;
        const QByteArray part = archive.left(cut);
        for (const bool streamed : {false, true}) {
            Sandbox box;
            buildTree(box.target, older);
            try {
                if (streamed)
                    extractInPieces(part, box.target, {4096});
                else
                    TarArchive::extractTar(box.archiveFile(part), box.target);
                // Every cut must fail, including ones inside the end blocks, because a full pair
                // of end blocks is required.
                QFAIL(qPrintable(QStringLiteral("no error when cut at %1").arg(cut)));
            } catch (const TarError& error) {
                QCOMPARE(error.kind(), TarError::Kind::truncated);
            }
            const Tree left = snapshot(box.target);
            // Equal key lists mean no name was added, so no part file remains, and none was
            // removed.
            QCOMPARE(left.keys(), older.keys());
            for (auto it = left.cbegin(); it != left.cend(); ++it) {
                // A file is accepted only if it still has its old content or its complete new
                // content.
                if (it.value() != older.value(it.key()) && it.value() != tree.value(it.key()))
                    QFAIL(qPrintable(QStringLiteral("%1 damaged when cut at %2").arg(it.key()).arg(cut)));
            }
        }
    }
}

void TarExtractorTest::missingEndBlocksKeepsExtractedFiles()
{
    Sandbox box;
    const QByteArray archive = archiveOf(sourceTree());
    // With both end blocks gone every entry has already been extracted and is kept, yet the
    // archive is still reported as incomplete.
    QVERIFY_THROWS_EXCEPTION(TarError, TarArchive::extractTar(box.archiveFile(archive.chopped(1024)), box.target));
    QCOMPARE(snapshot(box.target), sourceTree());
    // One end block is not enough either.
    QVERIFY_THROWS_EXCEPTION(TarError, TarArchive::extractTar(box.archiveFile(archive.chopped(512)), box.target));
}

void TarExtractorTest::errorTexts()
{
    // The error texts come from fixed strings, and what() returns the same text as description()
    // in UTF-8.
    QCOMPARE(TarError::truncated().description(), QStringLiteral("归档不完整"));
    // The name is appended verbatim: "%" and "@" are not treated as format characters.
    QCOMPARE(TarError::unsafePath("../a%@b").description(), QStringLiteral("归档内含非法路径：../a%@b"));
    QCOMPARE(QString::fromUtf8(TarError::truncated().what()), QStringLiteral("归档不完整"));
}

QTEST_GUILESS_MAIN(TarExtractorTest)
#include "tst_tarextractor.moc"

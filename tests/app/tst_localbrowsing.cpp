/*
 * Tests the local-folder pane of MacViewModel against a new temporary tree and new settings for
 * each case. Each case builds folders and files with makeFile and QDir, then opens or walks them
 * through the view model's local methods. It then checks the listing (through names() or the
 * localItems entries), the current folder, the back stack, the error text and the
 * remembered-folder key in QSettings. The cases cover listing order, error handling, history
 * rules, selection clearing and reopening at start. path() and every check depend on m_dir and
 * m_settings, so init must run before each case.
 */
#include "scopedsettings.h"

#include "app/macviewmodel.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>

namespace {

// Creates or truncates the file and fills it with size 'x' bytes. If the open fails, QVERIFY2
// records the failure with the path as its text and returns from this helper only, so the calling
// test goes on.
void makeFile(const QString& path, qint64 size = 0)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(QByteArray(size, 'x'));
}

// Collects display names in model order, so a comparison checks the order as well as the content.
QStringList names(MacViewModel& viewModel)
{
    QStringList result;
    for (const TransferEntry& entry : viewModel.localItems()->entries())
        result << entry.name;
    return result;
}

} // namespace

class LocalBrowsingTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void listingOrder_data();
    void listingOrder();
    void entriesDescribeTheFiles();
    void openingAFileOrMissingPathOnlySetsTheError();
    void unreadableFolderShowsReadErrorUntilNextGoodListing();
    void enterBackAndJump();
    void backWithEmptyHistoryDoesNotReload();
    void homeAlwaysClearsHistory();
    void reloadKeepsSelectionNavigationClearsIt();
    void restartReopensTheFolderLastOpened();
    void startWithoutUsableRememberedFolder_data();
    void startWithoutUsableRememberedFolder();

private:
    // Joins with '/' under the temporary root; relative may include subfolders, as in
    // "Sub/inner.bin".
    QString path(const QString& relative) const { return m_dir->path() + QLatin1Char('/') + relative; }

    std::unique_ptr<ScopedSettings> m_settings;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void LocalBrowsingTest::init()
{
    // Fresh settings and a fresh tree for every case, so nothing remembered leaks between them.
    m_settings.reset();
    // The reset above destroys the previous case's ScopedSettings before this one is constructed,
    // so two never exist at once.
    m_settings = std::make_unique<ScopedSettings>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Each row lists the folders and files to create and the expected listing: folders before files,
// dot-names left out, letter case ignored and digit runs compared by value. For example img9 <
// img10 < img100 because 9 < 10 < 100, although character by character "img10" would come first.
void LocalBrowsingTest::listingOrder_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("folders first, hidden left out")
        << QStringList{"Z", "A", ".git"} << QStringList{"b.txt", "a.txt", ".hidden"}
        << QStringList{"A", "Z", "a.txt", "b.txt"};
    QTest::newRow("digit runs by value") << QStringList{} << QStringList{"img10.png", "img9.png", "img100.png"}
                                         << QStringList{"img9.png", "img10.png", "img100.png"};
    QTest::newRow("case does not decide") << QStringList{"beta", "Alpha"} << QStringList{"b.txt", "A.txt", "c.TXT"}
                                          << QStringList{"Alpha", "beta", "A.txt", "b.txt", "c.TXT"};
    QTest::newRow("numbered folders") << QStringList{"Disc 2", "Disc 10", "Disc 1"} << QStringList{}
                                      << QStringList{"Disc 1", "Disc 2", "Disc 10"};
    QTest::newRow("empty folder") << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("only hidden") << QStringList{".cache"} << QStringList{".bashrc"} << QStringList{};
}

void LocalBrowsingTest::listingOrder()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, files);
    for (const QString& folder : folders)
        QVERIFY(QDir().mkdir(path(folder)));
    for (const QString& file : files)
        makeFile(path(file));

    MacViewModel viewModel;
    // Takes a plain path here; entriesDescribeTheFiles passes a file URL instead.
    viewModel.openLocalDirectory(m_dir->path());
    // An empty folder, or one with only hidden entries, is still a good listing with no error.
    QCOMPARE(viewModel.localErrorMessage(), QString());
    QTEST(names(viewModel), "expected");
}

void LocalBrowsingTest::entriesDescribeTheFiles()
{
    QVERIFY(QDir().mkdir(path("Sub")));
    makeFile(path("Sub/inner.bin"), 5000);
    makeFile(path("data.bin"), 1234);
    // A symlink to a target that does not exist is listed as a non-folder of size 0. Case is
    // ignored, so "broken link" sorts after the folder Sub and before data.bin ('b' < 'd').
    QVERIFY(QFile::link(path("nowhere"), path("broken link")));

    MacViewModel viewModel;
    // A file URL with a trailing slash is accepted, and localDirectory reports the plain path
    // without the slash.
    viewModel.openLocalDirectory(QUrl::fromLocalFile(m_dir->path() + "/").toString());
    QCOMPARE(viewModel.localDirectory(), m_dir->path());

    const QList<TransferEntry> entries = viewModel.localItems()->entries();
    // inner.bin sits inside Sub, so only three top-level entries appear.
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0].id, path("Sub"));
    QCOMPARE(entries[0].isDirectory, true);
    // A folder reports size 0, not the 5000 bytes it contains.
    QCOMPARE(entries[0].size, 0);
    QCOMPARE(entries[1].name, QStringLiteral("broken link"));
    QCOMPARE(entries[1].isDirectory, false);
    QCOMPARE(entries[1].size, 0);
    QCOMPARE(entries[2].id, path("data.bin"));
    QCOMPARE(entries[2].size, 1234);
    QCOMPARE(entries[2].source, TransferEntry::Source::local);
    QCOMPARE(entries[2].url, std::optional<QString>(path("data.bin")));
    // FormattedSizeRole turns 1234 bytes into one decimal place with a unit.
    QCOMPARE(viewModel.localItems()->data(viewModel.localItems()->index(2), EntryListModel::FormattedSizeRole),
             QVariant(QStringLiteral("1.2 KB")));
}

void LocalBrowsingTest::openingAFileOrMissingPathOnlySetsTheError()
{
    makeFile(path("a.txt"));
    QVERIFY(QDir().mkdir(path("Good")));
    makeFile(path("Good/x.txt"));

    MacViewModel viewModel;
    viewModel.openLocalDirectory(path("Good"));
    const QList<TransferEntry> before = viewModel.localItems()->entries();

    // A regular file and a missing path get the same message. The folder, the listing and the
    // remembered bookmark all stay at Good, which the first open wrote.
    for (const QString& bad : {path("a.txt"), path("missing")}) {
        viewModel.openLocalDirectory(bad);
        QCOMPARE(viewModel.localErrorMessage(), QStringLiteral("目录不存在：") + bad);
        QCOMPARE(viewModel.localDirectory(), path("Good"));
        QCOMPARE(viewModel.localItems()->entries(), before);
        QCOMPARE(QSettings().value("qvx.localDirectoryBookmark").toString(), path("Good"));
    }

    // The next good open clears the error.
    viewModel.openLocalDirectory(m_dir->path());
    QCOMPARE(viewModel.localErrorMessage(), QString());
    QCOMPARE(viewModel.localDirectory(), m_dir->path());
}

void LocalBrowsingTest::unreadableFolderShowsReadErrorUntilNextGoodListing()
{
    QVERIFY(QDir().mkdir(path("Gone")));
    makeFile(path("Gone/x.txt"));
    makeFile(path("file.txt"));

    MacViewModel viewModel;
    viewModel.openLocalDirectory(path("Gone"));
    QCOMPARE(names(viewModel), QStringList{"x.txt"});

    // The folder vanishes under the pane: the reload empties the list and says why.
    QVERIFY(QDir(path("Gone")).removeRecursively());
    // Reload lists the same path again. With the folder gone, the listing empties and the read
    // error names the cause.
    viewModel.reloadLocalDirectory();
    QVERIFY(viewModel.localItems()->entries().isEmpty());
    QCOMPARE(viewModel.localErrorMessage(), "读取目录失败：" + path("Gone") + "（不存在）");

    // Entering a file makes no existence check; its listing fails the same way.
    viewModel.navigateLocalTo(m_dir->path());
    // navigateLocalTo a good folder clears the earlier read error.
    QCOMPARE(viewModel.localErrorMessage(), QString());
    viewModel.enterLocalDirectory(path("file.txt"));
    // The file path becomes the current folder even though it is not one.
    QCOMPARE(viewModel.localDirectory(), path("file.txt"));
    QCOMPARE(viewModel.localErrorMessage(), "读取目录失败：" + path("file.txt") + "（路径中有一项不是文件夹）");
    // Back returns to the folder shown before the file, and its good listing clears the error;
    // Gone was removed, so only file.txt remains.
    viewModel.goLocalBack();
    QCOMPARE(viewModel.localErrorMessage(), QString());
    QCOMPARE(names(viewModel), QStringList{"file.txt"});
}

void LocalBrowsingTest::enterBackAndJump()
{
    const QString home = m_dir->path();
    QVERIFY(QDir().mkpath(path("a/b")));

    MacViewModel viewModel;
    viewModel.openLocalDirectory(home);
    // Entering the folder already shown pushes nothing.
    viewModel.enterLocalDirectory(home);
    QCOMPARE(viewModel.localStack(), QStringList{});

    viewModel.enterLocalDirectory(path("a"));
    viewModel.enterLocalDirectory(path("a/b"));
    // Each enter pushes the folder it leaves: first home, then a.
    QCOMPARE(viewModel.localStack(), (QStringList{home, path("a")}));
    QCOMPARE(viewModel.localDirectory(), path("a/b"));

    // A crumb that is in the stack cuts the stack back to the entries before it.
    viewModel.navigateLocalTo(path("a"));
    QCOMPARE(viewModel.localStack(), QStringList{home});
    QCOMPARE(viewModel.localDirectory(), path("a"));
    QCOMPARE(names(viewModel), QStringList{"b"});

    viewModel.enterLocalDirectory(path("a/b"));
    viewModel.navigateLocalTo(home);
    QCOMPARE(viewModel.localStack(), QStringList{});
    QCOMPARE(viewModel.localDirectory(), home);

    // A crumb not in the history (the current folder itself) clears it.
    viewModel.enterLocalDirectory(path("a"));
    viewModel.enterLocalDirectory(path("a/b"));
    viewModel.navigateLocalTo(path("a/b"));
    QCOMPARE(viewModel.localStack(), QStringList{});

    // Entering a from a/b pushes a/b onto the stack that was just cleared; back pops it, leaving
    // the stack empty in a/b, which has no children.
    viewModel.enterLocalDirectory(path("a"));
    viewModel.goLocalBack();
    QCOMPARE(viewModel.localDirectory(), path("a/b"));
    QCOMPARE(viewModel.localStack(), QStringList{});
    QCOMPARE(names(viewModel), QStringList{});
}

void LocalBrowsingTest::backWithEmptyHistoryDoesNotReload()
{
    makeFile(path("first.txt"));
    MacViewModel viewModel;
    viewModel.openLocalDirectory(m_dir->path());
    makeFile(path("second.txt"));

    // Any relisting would emit modelReset and would also show second.txt, which was created after
    // the open.
    QSignalSpy resets(viewModel.localItems(), &QAbstractItemModel::modelReset);
    viewModel.goLocalBack();
    QCOMPARE(resets.size(), 0);
    QCOMPARE(names(viewModel), QStringList{"first.txt"});
    QCOMPARE(viewModel.localDirectory(), m_dir->path());
}

void LocalBrowsingTest::homeAlwaysClearsHistory()
{
    // HOME is pointed at the temporary tree for goLocalRoot, and the scope guard restores it even
    // when a failed check returns early.
    const QByteArray savedHome = qgetenv("HOME");
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", savedHome); });
    qputenv("HOME", QFile::encodeName(m_dir->path()));
    QVERIFY(QDir().mkpath(path("a")));
    makeFile(path("h.txt"));

    MacViewModel viewModel;
    viewModel.openLocalDirectory(path("a"));
    viewModel.goLocalRoot();
    QCOMPARE(viewModel.localDirectory(), m_dir->path());
    QCOMPARE(names(viewModel), (QStringList{"a", "h.txt"}));

    // Already at home with history behind: the history goes all the same.
    viewModel.enterLocalDirectory(path("a"));
    // Entering home from a pushes a, so the stack holds home and a while the current folder is
    // already home.
    viewModel.enterLocalDirectory(m_dir->path());
    QCOMPARE(viewModel.localStack(), (QStringList{m_dir->path(), path("a")}));
    viewModel.goLocalRoot();
    QCOMPARE(viewModel.localStack(), QStringList{});
    QCOMPARE(viewModel.localDirectory(), m_dir->path());
    // Walking is not choosing: the remembered folder is still the one opened.
    QCOMPARE(QSettings().value("qvx.localDirectoryBookmark").toString(), path("a"));
}

void LocalBrowsingTest::reloadKeepsSelectionNavigationClearsIt()
{
    QVERIFY(QDir().mkdir(path("Sub")));
    makeFile(path("a.txt"));
    MacViewModel viewModel;
    viewModel.openLocalDirectory(m_dir->path());

    // The selected file is then deleted, yet reload keeps the selection as it was.
    viewModel.setSelectedLocal({path("a.txt")});
    QFile::remove(path("a.txt"));
    viewModel.reloadLocalDirectory();
    QCOMPARE(viewModel.selectedLocal(), QStringList{path("a.txt")});

    // Entering Sub must clear the selection with exactly one change signal.
    QSignalSpy changes(&viewModel, &MacViewModel::selectedLocalChanged);
    viewModel.enterLocalDirectory(path("Sub"));
    QCOMPARE(viewModel.selectedLocal(), QStringList{});
    QCOMPARE(changes.size(), 1);

    // Back, a crumb and root each run after an arbitrary id is selected, and each must empty the
    // selection.
    for (const auto& step : std::initializer_list<std::function<void()>>{
             [&] { viewModel.goLocalBack(); }, [&] { viewModel.navigateLocalTo(path("Sub")); },
             [&] { viewModel.goLocalRoot(); }}) {
        viewModel.setSelectedLocal({QStringLiteral("x")});
        step();
        QCOMPARE(viewModel.selectedLocal(), QStringList{});
    }
}

// Only openSecurityScopedDirectory sets the remembered folder; the later enter and crumb moves do
// not. So a second view model, built after the first is destroyed, opens Chosen with a good
// listing and an empty history.
void LocalBrowsingTest::restartReopensTheFolderLastOpened()
{
    QVERIFY(QDir().mkpath(path("Chosen/Deeper")));
    makeFile(path("Chosen/c.txt"));
    {
        MacViewModel first;
        // Fresh settings hold no remembered folder, so there is no current folder.
        QCOMPARE(first.localDirectory(), std::nullopt);
        first.openSecurityScopedDirectory(path("Chosen"));
        QCOMPARE(first.activeScopedURL(), path("Chosen"));
        first.enterLocalDirectory(path("Chosen/Deeper"));
        first.navigateLocalTo(m_dir->path());
    }
    MacViewModel second;
    QCOMPARE(second.localDirectory(), path("Chosen"));
    QCOMPARE(second.activeScopedURL(), path("Chosen"));
    QCOMPARE(names(second), (QStringList{"Deeper", "c.txt"}));
    QCOMPARE(second.localErrorMessage(), QString());
    QCOMPARE(second.localStack(), QStringList{});
}

// Rows: no key at all, a path that does not exist, and a path to a regular file; the test makes
// the relative names absolute.
void LocalBrowsingTest::startWithoutUsableRememberedFolder_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::newRow("first launch") << QString();
    QTest::newRow("folder vanished") << QStringLiteral("missing");
    QTest::newRow("a file") << QStringLiteral("file.txt");
}

void LocalBrowsingTest::startWithoutUsableRememberedFolder()
{
    QFETCH(QString, remembered);
    makeFile(path("file.txt"));
    // An empty row writes no key at all.
    if (!remembered.isEmpty())
        QSettings().setValue("qvx.localDirectoryBookmark", path(remembered));

    MacViewModel viewModel;
    // None of these rows lets construction open a folder, and none sets an error or a scoped URL.
    QCOMPARE(viewModel.localDirectory(), std::nullopt);
    QVERIFY(viewModel.localItems()->entries().isEmpty());
    QCOMPARE(viewModel.localErrorMessage(), QString());
    QCOMPARE(viewModel.activeScopedURL(), std::nullopt);
    // The remembered folder stays for the next launch to try again.
    QCOMPARE(QSettings().value("qvx.localDirectoryBookmark").toString(),
             remembered.isEmpty() ? QString() : path(remembered));
}

QTEST_GUILESS_MAIN(LocalBrowsingTest)
#include "tst_localbrowsing.moc"

/*
 * Tests the remote pane of MacViewModel against a phone server process that holds the tree below
 * and is connected through phonefixture::connect. Navigation methods return QCoro tasks, which
 * runTask drives to completion; each case then checks remotePath, remoteStack, the order of
 * remoteIds and the error text. Faults passed to the phone slow down or fail chosen requests, so
 * selection clearing, failed listings and answers arriving out of order can be observed. The last
 * case uses RawPeer to send a hand-written listing.
 */
#include "phonefixture.h"
#include "phoneprocess.h"
#include "scopedsettings.h"
#include "taskrunner.h"

#include "rawpeer.h"

#include <QSignalSpy>
#include <QTest>

using namespace phonefixture;

namespace {

// Remote folder paths used by the history cases; each exists on the stand-in.
const QStringList tree{"DCIM/Camera/a.jpg", "a/b/c/", "x.txt", ".hidden"};

} // namespace

class RemoteNavigationTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void connectionListsTheRootInThePhonesOrder();
    void history_data();
    void history();
    void openingAFileChangesNothing();
    void backWithEmptyHistoryDoesNotReload();
    void navigationClearsSelectionBeforeTheListingArrives();
    void failedListingShowsErrorUntilNextGoodOne();
    void listingThatFinishesLastDecides();
    void listingWithoutPhone();
    void listingShowsWhatThePhoneSent();

private:
    // Lives for the whole test object; init resets only the phone and the view model.
    ScopedSettings m_settings;
    std::unique_ptr<PhoneProcess> m_phone;
    std::unique_ptr<MacViewModel> m_viewModel;

    bool startPhone(const QStringList& args = {});
};

void RemoteNavigationTest::init()
{
    // The view model is destroyed before the phone process it was connected to.
    m_viewModel.reset();
    m_phone.reset();
}

// Replaces any previous phone and view model, fills the root with tree and connects. Each failure
// is warned and returns false, so callers wrap the call in QVERIFY.
bool RemoteNavigationTest::startPhone(const QStringList& args)
{
    m_phone = std::make_unique<PhoneProcess>();
    if (!m_phone->start(args)) {
        qWarning("%s", qPrintable(m_phone->errorText()));
        return false;
    }
    makeTree(m_phone->root(), tree);
    m_viewModel = std::make_unique<MacViewModel>();
    QString failure;
    if (!phonefixture::connect(*m_viewModel, *m_phone, &failure)) {
        qWarning("%s", qPrintable(failure));
        return false;
    }
    return true;
}

void RemoteNavigationTest::connectionListsTheRootInThePhonesOrder()
{
    QVERIFY(startPhone());
    MacViewModel& vm = *m_viewModel;
    // The stand-in lists folders first, then names ignoring case; hidden names are shown.
    QCOMPARE(remoteIds(vm), (QStringList{"/a/", "/DCIM/", "/.hidden", "/x.txt"}));
    QCOMPARE(vm.remotePath(), QStringLiteral("/"));
    QCOMPARE(vm.remoteStack(), QStringList{});
    QCOMPARE(vm.remoteErrorMessage(), QString());
    const TransferEntry file = remoteEntry(vm, "/x.txt");
    QCOMPARE(file.source, TransferEntry::Source::device);
    // The expected size is the byte length of the path "x.txt" itself.
    QCOMPARE(file.size, qint64(QByteArray("x.txt").size()));
    // Remote entries carry no local url.
    QCOMPARE(file.url, std::nullopt);

    // Only an entry from the current listing can be entered. DCIM holds only Camera, because a.jpg
    // sits inside it.
    runTask(vm.enterRemoteDirectory(remoteEntry(vm, "/DCIM/")));
    QCOMPARE(remoteIds(vm), QStringList{"/DCIM/Camera/"});
    runTask(vm.enterRemoteDirectory(remoteEntry(vm, "/DCIM/Camera/")));
    QCOMPARE(remoteIds(vm), QStringList{"/DCIM/Camera/a.jpg"});
}

void RemoteNavigationTest::history_data()
{
    // Steps: "enter:ID" opens a listed folder, "to:PATH" a path-bar crumb, "back", "root".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("stack");
    QTest::addColumn<QStringList>("listing");

    // The path has no trailing slash while folder ids do; the stack holds the paths left behind.
    QTest::newRow("enter from the root") << QStringList{"enter:/DCIM/"} << "/DCIM" << QStringList{"/"}
                                         << QStringList{"/DCIM/Camera/"};
    QTest::newRow("back one step") << QStringList{"enter:/DCIM/", "enter:/DCIM/Camera/", "back"} << "/DCIM"
                                   << QStringList{"/"} << QStringList{"/DCIM/Camera/"};
    // A crumb found in the stack cuts the stack back to the entries before it.
    QTest::newRow("crumb cuts the history") << QStringList{"enter:/a/", "enter:/a/b/", "enter:/a/b/c/", "to:/a"} << "/a"
                                            << QStringList{"/"} << QStringList{"/a/b/"};
    QTest::newRow("crumb of the current folder clears the history")
        << QStringList{"enter:/a/", "enter:/a/b/", "to:/a/b"} << "/a/b" << QStringList{} << QStringList{"/a/b/c/"};
    QTest::newRow("root crumb from the history") << QStringList{"enter:/a/", "enter:/a/b/", "to:/"} << "/"
                                                 << QStringList{} << QStringList{"/a/", "/DCIM/", "/.hidden", "/x.txt"};
    QTest::newRow("root clears the history") << QStringList{"enter:/a/", "enter:/a/b/", "root"} << "/" << QStringList{}
                                             << QStringList{"/a/", "/DCIM/", "/.hidden", "/x.txt"};
    QTest::newRow("back to the root") << QStringList{"enter:/a/", "back"} << "/" << QStringList{}
                                      << QStringList{"/a/", "/DCIM/", "/.hidden", "/x.txt"};
}

void RemoteNavigationTest::history()
{
    QFETCH(QStringList, steps);
    QVERIFY(startPhone());
    MacViewModel& vm = *m_viewModel;
    // Any step that is not enter, to or back is treated as root.
    for (const QString& step : steps) {
        if (step.startsWith("enter:"))
            runTask(vm.enterRemoteDirectory(remoteEntry(vm, step.mid(6))));
        else if (step.startsWith("to:"))
            runTask(vm.goRemoteTo(step.mid(3)));
        else if (step == "back")
            runTask(vm.goRemoteBack());
        else
            runTask(vm.goRemoteRoot());
        // Each step must leave no error.
        QCOMPARE(vm.remoteErrorMessage(), QString());
    }
    QTEST(vm.remotePath(), "path");
    QTEST(vm.remoteStack(), "stack");
    QTEST(remoteIds(vm), "listing");
}

// Opening a file, or entering a file entry, must change nothing: no relisting, path and history
// unchanged, selection kept.
void RemoteNavigationTest::openingAFileChangesNothing()
{
    QVERIFY(startPhone());
    MacViewModel& vm = *m_viewModel;
    vm.setSelectedRemote({"/x.txt"});
    QSignalSpy resets(vm.remoteItems(), &QAbstractItemModel::modelReset);
    vm.openRemoteEntry("/x.txt");
    runTask(vm.enterRemoteDirectory(remoteEntry(vm, "/x.txt")));
    // The wait gives any queued listing time to land before the resets are counted.
    QTest::qWait(50);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(vm.remotePath(), QStringLiteral("/"));
    QCOMPARE(vm.remoteStack(), QStringList{});
    QCOMPARE(vm.selectedRemote(), QStringList{"/x.txt"});
}

void RemoteNavigationTest::backWithEmptyHistoryDoesNotReload()
{
    QVERIFY(startPhone());
    MacViewModel& vm = *m_viewModel;
    // new.txt is added after the root was listed, so it appears only if something lists again.
    makeTree(m_phone->root(), {"new.txt"});
    QSignalSpy resets(vm.remoteItems(), &QAbstractItemModel::modelReset);
    runTask(vm.goRemoteBack());
    // Both back forms are tried with an empty history.
    vm.browseRemoteBack();
    QTest::qWait(50);
    QCOMPARE(resets.size(), 0);
    QVERIFY(!remoteIds(vm).contains("/new.txt"));

    // The refresh button does list again.
    runTask(vm.reloadRemote());
    QVERIFY(remoteIds(vm).contains("/new.txt"));
}

void RemoteNavigationTest::navigationClearsSelectionBeforeTheListingArrives()
{
    // Every listing after the first answers slowly, so the old rows are still shown when the
    // selection must already be gone.
    QVERIFY(startPhone({"--fault", "/list:trickle:1@1", "--fault", "/list:trickle:3"}));
    MacViewModel& vm = *m_viewModel;
    const QList<std::function<QCoro::Task<void>()>> navigations{
        [&] { return vm.enterRemoteDirectory(remoteEntry(vm, "/a/")); },
        [&] { return vm.goRemoteBack(); },
        [&] { return vm.goRemoteTo("/a/b"); },
        [&] { return vm.goRemoteRoot(); },
    };
    for (const auto& navigate : navigations) {
        const QStringList shown = remoteIds(vm);
        // Each round selects the first row currently shown.
        vm.setSelectedRemote({shown.first()});
        QSignalSpy cleared(&vm, &MacViewModel::selectedRemoteChanged);
        // The task is created but not yet run; the selection must already be cleared once, while
        // the old rows remain.
        QCoro::Task<void> listing = navigate();
        QCOMPARE(vm.selectedRemote(), QStringList{});
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(remoteIds(vm), shown);
        runTask(std::move(listing));
        // Once the listing has been run, the rows are replaced.
        QVERIFY(remoteIds(vm) != shown);
    }
}

void RemoteNavigationTest::failedListingShowsErrorUntilNextGoodOne()
{
    QVERIFY(startPhone());
    MacViewModel& vm = *m_viewModel;
    runTask(vm.enterRemoteDirectory(remoteEntry(vm, "/a/")));
    // b is deleted after a's listing arrived, so its entry can still be entered and the phone
    // answers 404.
    QVERIFY(QDir(m_phone->root() + "/a/b").removeRecursively());
    runTask(vm.enterRemoteDirectory(remoteEntry(vm, "/a/b/")));

    // An address-and-port connection counts as a cable one, so the label comes from the transport.
    QCOMPARE(vm.remoteErrorMessage(), vm.wifiTransport().connectionLabel() + QStringLiteral(" 列目录失败（HTTP 404）"));
    QCOMPARE(remoteIds(vm), QStringList{});
    // The path is not rolled back and the history survives.
    QCOMPARE(vm.remotePath(), QStringLiteral("/a/b"));
    QCOMPARE(vm.remoteStack(), (QStringList{"/", "/a"}));

    // Back to /a succeeds and clears the error; /a is empty now that b is gone.
    runTask(vm.goRemoteBack());
    QCOMPARE(vm.remoteErrorMessage(), QString());
    QCOMPARE(remoteIds(vm), QStringList{});
    runTask(vm.goRemoteBack());
    QCOMPARE(remoteIds(vm), (QStringList{"/a/", "/DCIM/", "/.hidden", "/x.txt"}));
}

void RemoteNavigationTest::listingThatFinishesLastDecides()
{
    // The root listing of the connection answers at once, the next one crawls, the rest are quick.
    QVERIFY(startPhone({"--fault", "/list:trickle:1@1", "--fault", "/list:trickle:20@1"}));
    MacViewModel& vm = *m_viewModel;

    // Both tasks are created before either runs, and the /DCIM request is the slow one.
    QCoro::Task<void> slow = vm.goRemoteTo("/DCIM");
    QCoro::Task<void> quick = vm.goRemoteTo("/a");
    runTask(std::move(quick));
    QCOMPARE(remoteIds(vm), QStringList{"/a/b/"});
    runTask(std::move(slow));
    // Listings are not cancelled: the slow one lands last and its rows show, while the path
    // stays the one asked for last.
    QCOMPARE(vm.remotePath(), QStringLiteral("/a"));
    QCOMPARE(remoteIds(vm), QStringList{"/DCIM/Camera/"});
    QCOMPARE(vm.remoteErrorMessage(), QString());
}

void RemoteNavigationTest::listingWithoutPhone()
{
    // A view model that was never connected.
    MacViewModel vm;
    runTask(vm.goRemoteTo("/DCIM"));
    QCOMPARE(vm.remoteErrorMessage(), QStringLiteral("未检测到已连接的手机"));
    QCOMPARE(remoteIds(vm), QStringList{});
    // The path is still set to the one asked for.
    QCOMPARE(vm.remotePath(), QStringLiteral("/DCIM"));
}

void RemoteNavigationTest::listingShowsWhatThePhoneSent()
{
    // Neither sorted nor filtered, odd names included: what may be done with such a name is
    // decided where it would reach the disk.
    RawPeer peer;
    // Raw JSON with dot names, a name with '/' and '..' in it and control characters. The ids keep
    // each name as sent, and folders gain a trailing slash, so ".." becomes "/../".
    const QByteArray listing = R"([{"name":"ok.txt","isDirectory":false,"size":1},)"
                               R"({"name":"..","isDirectory":true,"size":0},)"
                               R"({"name":"../../.bashrc","isDirectory":false,"size":1},)"
                               R"({"name":"a.txt","isDirectory":false,"size":1},)"
                               R"({"name":"\u001b[2Jx\u0007\u202Egpj.exe","isDirectory":false,"size":1}])";
    // RawPeer answers the info request first, then the listing.
    peer.setScripts({RawPeer::infoAnswer(), RawPeer::answer(200, listing)});
    MacViewModel vm;
    const DeviceInfo device =
        runTask(vm.wifiTransport().connect(QStringLiteral("127.0.0.1"), peer.port(), "raw", "WiFi", std::nullopt));
    // Adopting the connection lists the root.
    runTask(vm.adoptConnection(device, false));
    QCOMPARE(vm.remoteErrorMessage(), QString());
    QCOMPARE(remoteIds(vm), (QStringList{"/ok.txt", "/../", "/../../.bashrc", "/a.txt",
                                         QString::fromUtf8("/\x1b[2Jx\x07\u202Egpj.exe")}));
    // The name is shown with its controls visible; the id keeps it as the phone has it.
    const QModelIndex last = vm.remoteItems()->index(4, 0);
    QCOMPARE(last.data(EntryListModel::NameRole).toString(), QStringLiteral("␛[2Jx␇<U+202E>gpj.exe"));
}

QTEST_GUILESS_MAIN(RemoteNavigationTest)
#include "tst_remotenavigation.moc"

// Browsing the phone without a window: the listing and its failures, the way back, edits that
// relist the folder, and relisting after transfers held back while a batch runs.
#include "browsing/computerbrowser.h"
#include "browsing/listingrefresh.h"
#include "browsing/phonebrowser.h"
#include "browsing/phoneedits.h"
#include "transfers/transferqueue.h"

#include "phoneprocess.h"
#include "scopedsettings.h"
#include "taskrunner.h"

#include "transport/networkendpoint.h"
#include "transport/wifitransport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

namespace {

// Collects the names in the model's own order, so each QCOMPARE below checks the order of the
// listing as well as its contents.
QStringList namesOf(const EntryListModel& items)
{
    QStringList names;
    for (const TransferEntry& entry : items.entries())
        names << entry.name;
    return names;
}

// Pairs a phone process with a transport connected to it. start() returns false only when the
// process fails to start; the result of connect is not checked, and runTask waits for it to finish
// before start() returns.
struct Phone
{
    PhoneProcess process;
    WiFiTransport transport;

    bool start()
    {
        if (!process.start({}))
            return false;
        WiFiDeviceInfo info;
        info.id = QStringLiteral("phone");
        info.name = QStringLiteral("测试机");
        // The endpoint is built from the host and port the process reports, so the transport talks
        // to this process and no other.
        info.endpoint = NetworkEndpoint::hostAndPort(process.host(), process.port());
        runTask(transport.connect(info, std::nullopt, false));
        return true;
    }
};

} // namespace

class BrowsingTest : public QObject
{
    Q_OBJECT

private slots:
    // A failed goTo sets error() and empties the listing. enter() pushes the folder being left
    // onto history(), goTo() cuts history() back when its target is already on it, and back() pops
    // the last entry and goes there.
    void phoneFoldersAndTheWayBack()
    {
        Phone phone;
        QVERIFY(phone.start());
        QVERIFY(QDir().mkpath(phone.process.root() + "/相册/2024"));
        PhoneBrowser browser(phone.transport);

        // The folder does not exist under the process root, so the listing is emptied rather than
        // left as it was.
        runTask(browser.goTo("/没有"));
        QVERIFY(!browser.error().isEmpty());
        QVERIFY(browser.items()->entries().isEmpty());

        // goRoot clears the earlier error. The root holds only 相册, because mkpath made it together
        // with its child 2024.
        runTask(browser.goRoot());
        QVERIFY(browser.error().isEmpty());
        QCOMPARE(namesOf(*browser.items()), QStringList{"相册"});
        // Entering 相册 from "/" pushes "/" and moves the path to /相册.
        runTask(browser.enter(browser.items()->entries().first()));
        QCOMPARE(browser.path(), QStringLiteral("/相册"));
        QCOMPARE(browser.history(), QStringList{"/"});
        // Entering 2024 pushes /相册, so history() becomes ["/", "/相册"].
        runTask(browser.enter(browser.items()->entries().first()));
        QCOMPARE(browser.history(), (QStringList{"/", "/相册"}));
        // Going to a folder on the way back cuts the way there.
        runTask(browser.goTo("/相册"));
        // /相册 is already on history(), so history() is cut back to the entries before it: ["/",
        // "/相册"] becomes ["/"].
        QCOMPARE(browser.history(), QStringList{"/"});
        // back() pops "/" and goes there, so history() ends up empty.
        runTask(browser.back());
        QCOMPARE(browser.path(), QStringLiteral("/"));
        QVERIFY(browser.history().isEmpty());
    }

    void editsRelistTheFolderAndTellFailures()
    {
        Phone phone;
        QVERIFY(phone.start());
        PhoneBrowser browser(phone.transport);
        RemoteFileOperations operations(phone.transport);
        // PhoneEdits makes its changes through operations and lists the folder again through
        // browser, so items() shows the result of each edit.
        PhoneEdits edits(operations, browser);
        QSignalSpy failed(&edits, &PhoneEdits::failed);
        QSignalSpy changed(&edits, &PhoneEdits::entriesChanged);

        // The root starts empty, and the new folder appears once the folder is listed again.
        runTask(edits.createFolder("新建"));
        QCOMPARE(namesOf(*browser.items()), QStringList{"新建"});
        QCOMPARE(changed.count(), 0); // nothing shown before was touched

        // The second folder with the same name fails, and failed is emitted once.
        runTask(edits.createFolder("新建"));
        QCOMPARE(failed.count(), 1);

        // The renamed entry was shown before the edit, so entriesChanged fires for the first time.
        runTask(edits.rename(browser.items()->entries().first(), "改名"));
        QCOMPARE(namesOf(*browser.items()), QStringList{"改名"});
        QCOMPARE(changed.count(), 1);

        // A copy of the shown entry whose id points to a path that does not exist. Removing it
        // together with the real entry gives one failure and one success in the same call.
        TransferEntry gone = browser.items()->entries().first();
        gone.id = "/不在了/";
        runTask(edits.remove({gone, browser.items()->entries().first()}));
        QCOMPARE(changed.count(), 2);
        QVERIFY(browser.items()->entries().isEmpty());
        // One line for the entry that failed; the other went.
        QCOMPARE(failed.count(), 2);
        // The message carries no newline, so it holds a single line for the one entry that failed.
        QCOMPARE(failed.last().first().toString().count('\n'), 0);
    }

    // ListingRefresh lists the phone again after a transfer. While the queue still holds tasks it
    // holds the change back; a later afterTransfer call, once the queue is idle, lists it.
    void relistingWaitsWhileABatchRuns()
    {
        Phone phone;
        QVERIFY(phone.start());
        QTemporaryDir here;
        ComputerBrowser computer;
        computer.open(here.path());
        PhoneBrowser browser(phone.transport);
        TransferQueue queue;
        // The last argument is a callback that always returns true here.
        ListingRefresh refresh(computer, browser, queue, [] { return true; });

        // The file is created directly in the phone's root, past the browser, so only a new
        // listing can show it. The temporary QFile closes the file when it is destroyed.
        QFile(phone.process.root() + "/a.txt").open(QIODevice::WriteOnly);
        // The queue is idle, so the change is listed at once.
        runTask(refresh.afterTransfer(true));
        QCOMPARE(namesOf(*browser.items()), QStringList{"a.txt"});

        // More transfers behind: the change waits for the batch (or a second) to pass.
        queue.enqueue([]() -> QCoro::Task<void> { co_return; });
        // Two pending tasks leave the queue busy when the next afterTransfer runs.
        queue.enqueue([]() -> QCoro::Task<void> { co_return; });
        QFile(phone.process.root() + "/b.txt").open(QIODevice::WriteOnly);
        runTask(refresh.afterTransfer(true));
        // The queue is still busy, so the listing still shows only a.txt.
        QCOMPARE(namesOf(*browser.items()), QStringList{"a.txt"});
        // Once the batch has ended, the change held back is listed after the next transfer.
        QVERIFY(QTest::qWaitFor([&] { return queue.isIdle(); }));
        // With the batch over, this call lists the change that was held back, so b.txt appears
        // after a.txt.
        runTask(refresh.afterTransfer(false));
        QCOMPARE(namesOf(*browser.items()), (QStringList{"a.txt", "b.txt"}));
    }

private:
    // Built before any slot runs and destroyed together with the test object.
    ScopedSettings m_settings;
};

// Runs every slot under a QCoreApplication, so no window system is needed.
QTEST_GUILESS_MAIN(BrowsingTest)
#include "tst_browsing.moc"

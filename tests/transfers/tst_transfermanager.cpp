#include "transfers/transfermanager.h"

#include "common/zorvaneerror.h"
#include "transport/wifitransport.h"

#include <QCoroTimer>
#include <QTest>

#include <chrono>
#include <stdexcept>
#include <system_error>

using namespace std::chrono_literals;

namespace {

using Status = TransferTask::Status;

// Hooks that record what the runner asked of the connection. No phone is connected, so every
// ping after a failure goes unanswered.
struct Connection
{
    bool connected = true;
    int lost = 0;
    QList<bool> afterEach;

    void install(TransferManager& manager)
    {
        TransferManager::ConnectionHooks hooks;
        hooks.isConnected = [this] { return connected; };
        hooks.declareLost = [this] { ++lost; };
        manager.setConnectionHooks(std::move(hooks));
        manager.setAfterTransfer([this](bool changed) -> QCoro::Task<void> {
            afterEach << changed;
            co_return;
        });
    }
};

// Reports progress every few milliseconds until it is told to stop, as a long upload does.
TransferManager::Operation endless(bool* started = nullptr)
{
    return [started](ProgressCallback progress) -> QCoro::Task<void> {
        if (started)
            *started = true;
        for (;;) {
            progress(0.5);
            co_await QCoro::sleepFor(5ms);
        }
    };
}

bool waitUntilIdle(TransferManager& manager)
{
    return QTest::qWaitFor([&] { return manager.queue().isIdle(); }, 10000);
}

} // namespace

// The runner around every transfer, without a window or a phone: order, outcomes, cancelling and
// the phone a transfer was asked for.
class TransferManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void runsOneAfterAnotherAndRecordsOutcomes()
    {
        WiFiTransport transport;
        TransferManager manager(transport);
        Connection connection;
        connection.install(manager);
        QStringList ran;
        QList<Status> seenWhileFirstRan;
        TransferTask* fine = manager.addTask("a", TransferTask::Direction::push, 10);
        TransferTask* refused = manager.addTask("b", TransferTask::Direction::pull, 10);
        TransferTask* after = manager.addTask("c", TransferTask::Direction::push, 10);
        manager.enqueue(fine, [&](ProgressCallback progress) -> QCoro::Task<void> {
            ran << "a";
            progress(0.25);
            seenWhileFirstRan = {fine->status(), after->status()};
            co_await QCoro::sleepFor(1ms);
        });
        manager.enqueue(refused, [&](ProgressCallback) -> QCoro::Task<void> {
            ran << "b";
            co_await QCoro::sleepFor(1ms);
            throw PlatformError(QStringLiteral("手机拒绝了"));
        });
        manager.enqueue(after, [&](ProgressCallback) -> QCoro::Task<void> {
            ran << "c";
            co_return;
        });
        QVERIFY(waitUntilIdle(manager));

        QCOMPARE(ran, (QStringList{"a", "b", "c"}));
        QCOMPARE(seenWhileFirstRan, (QList<Status>{Status::running, Status::waiting}));
        QCOMPARE(fine->status(), Status::success);
        QCOMPARE(fine->progress(), 1.0);
        QCOMPARE(refused->status(), Status::failed);
        QCOMPARE(refused->failureMessage(), QStringLiteral("手机拒绝了"));
        QCOMPARE(refused->failureKind(), ErrorKind::other);
        QCOMPARE(after->status(), Status::success);
        // The failed one asked whether the phone is still there, and nobody answered.
        QCOMPARE(connection.lost, 1);
        QCOMPARE(connection.afterEach, (QList<bool>{true, false, true}));
    }

    void cancelStopsTheWaitingAndTheRunning()
    {
        WiFiTransport transport;
        TransferManager manager(transport);
        Connection connection;
        connection.install(manager);
        bool started = false;
        bool waitingRan = false;
        bool abandoned = false;
        TransferTask* running = manager.addTask("running", TransferTask::Direction::push, 10);
        TransferTask* waiting = manager.addTask("waiting", TransferTask::Direction::push, 10);
        running->setFolderPair({true, "/here/f", "/f", false, "phone-id", "手机"});
        manager.enqueue(running, endless(&started));
        manager.enqueue(waiting, endless(&waitingRan));
        manager.setAbandonRunningWork([&] { abandoned = true; });
        QVERIFY(QTest::qWaitFor([&] { return started; }, 5000));

        manager.cancel(waiting->idText());
        QCOMPARE(waiting->status(), Status::failed);
        manager.cancel(running->idText());
        QVERIFY(abandoned);
        QVERIFY(waitUntilIdle(manager));

        QVERIFY(!waitingRan);
        QCOMPARE(running->status(), Status::failed);
        QCOMPARE(running->failureMessage(), CancelledError().description());
        QCOMPARE(running->failureKind(), ErrorKind::cancelled);
        QCOMPARE(waiting->failureKind(), ErrorKind::cancelled);
        // A cancelled folder transfer can be taken up again; the phone is not blamed.
        QCOMPARE(running->followUp(), TransferTask::FollowUp::resume);
        QCOMPARE(connection.lost, 0);
        QCOMPARE(connection.afterEach, (QList<bool>{true}));

        // Cancelling what has ended changes nothing.
        manager.cancel(running->idText());
        QCOMPARE(running->failureMessage(), CancelledError().description());
        manager.clearFinished();
        QCOMPARE(manager.tasks()->count(), 0);
    }

    void nothingReachesAnotherPhone()
    {
        WiFiTransport transport;
        TransferManager manager(transport);
        Connection connection;
        connection.install(manager);
        bool started = false;
        bool laterRan = false;
        TransferTask* running = manager.addTask("running", TransferTask::Direction::push, 10);
        manager.enqueue(running, endless(&started));
        TransferTask* later = manager.addTask("later", TransferTask::Direction::push, 10);
        manager.enqueue(later, endless(&laterRan));
        QVERIFY(QTest::qWaitFor([&] { return started; }, 5000));

        // Another connection while one transfer runs and one waits: the running one stops at its
        // next progress, the waiting one never starts.
        transport.disconnect();
        QVERIFY(waitUntilIdle(manager));
        QCOMPARE(running->status(), Status::failed);
        QCOMPARE(running->failureMessage(), QStringLiteral("连接的手机已断开或已更换，此传输已停止"));
        QCOMPARE(running->failureKind(), ErrorKind::notConnected);
        QVERIFY(!laterRan);
        QCOMPARE(later->status(), Status::failed);
        QCOMPARE(later->failureMessage(), QStringLiteral("手机已断开，未执行此传输"));
        QCOMPARE(later->failureKind(), ErrorKind::notConnected);
        // The connection it was for is gone already: it is not declared lost once more.
        QCOMPARE(connection.lost, 0);

        // With no phone at all, a queued transfer fails the same way.
        connection.connected = false;
        TransferTask* orphan = manager.addTask("orphan", TransferTask::Direction::pull, 1);
        manager.enqueue(orphan, endless());
        QVERIFY(waitUntilIdle(manager));
        QCOMPARE(orphan->failureMessage(), QStringLiteral("手机已断开，未执行此传输"));
    }

    // A task's result: how it ended, why, and the check of what it moved, told by kind.
    void resultsCarryTheKindAndTheCheck_data()
    {
        QTest::addColumn<int>("thrown");
        QTest::addColumn<ErrorKind>("kind");
        QTest::addColumn<bool>("checked");
        QTest::newRow("check failed, nothing kept") << 0 << ErrorKind::checkFailed << true;
        QTest::newRow("this computer's disk") << 1 << ErrorKind::localDisk << false;
        QTest::newRow("the standard library's file error") << 2 << ErrorKind::localDisk << false;
        QTest::newRow("something else") << 3 << ErrorKind::other << false;
    }

    void resultsCarryTheKindAndTheCheck()
    {
        QFETCH(int, thrown);
        QFETCH(ErrorKind, kind);
        QFETCH(bool, checked);
        WiFiTransport transport;
        TransferManager manager(transport);
        Connection connection;
        connection.install(manager);
        TransferTask* task = manager.addTask("x", TransferTask::Direction::pull, 1);
        manager.enqueue(task, [&](ProgressCallback) -> QCoro::Task<void> {
            co_await QCoro::sleepFor(1ms);
            switch (thrown) {
            case 0:
                manager.recordCheck(VerifyOutcome::mismatch(QStringLiteral("不同")));
                throw CheckFailedError(QStringLiteral("未能确认"));
            case 1:
                throw LocalDiskError(QStringLiteral("磁盘空间不足"));
            case 2:
                throw std::system_error(ENOENT, std::generic_category(), "/x");
            default:
                throw std::runtime_error("other");
            }
        });
        QVERIFY(waitUntilIdle(manager));
        QCOMPARE(task->status(), Status::failed);
        QCOMPARE(task->failureKind(), kind);
        QCOMPARE(task->check().has_value(), checked);
        if (checked)
            QVERIFY(task->check()->failed());
    }
};

QTEST_GUILESS_MAIN(TransferManagerTest)
#include "tst_transfermanager.moc"

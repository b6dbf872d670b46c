// Android phones on a cable, end to end: the view model polling the fake adb, connecting through a
// real forward (the fake's relay) to the phone stand-in, transfers through it, and the tunnel's
// upkeep when the forward vanishes.
#include "fakeadbstate.h"
#include "phonefixture.h"
#include "phoneprocess.h"
#include "scopedsettings.h"
#include "taskrunner.h"

#include "common/languagemanager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

const QString serial = QStringLiteral("R58M40ABCDE");
const QString rebuiltText = QStringLiteral("传输中断：数据线通道已自动重建，请重新发起本次传输");
const QString noDeviceText =
    QStringLiteral("未检测到安卓设备：请确认数据线已连接、手机已开启「开发者选项 → USB 调试」。");

AdbBridge::Timeouts quickAdb()
{
    // Well past what the fake takes, even when a busy machine is slow to start it: no test
    // here waits for one of these limits to pass.
    AdbBridge::Timeouts timeouts;
    timeouts.serverStart = 15s;
    timeouts.listDevices = 15s;
    timeouts.createForward = 15s;
    timeouts.listForwards = 15s;
    timeouts.removeForward = 15s;
    timeouts.afterLimit = 500ms;
    return timeouts;
}

// The poll interval is a parameter so the slow-adb test can space its polls 2 s apart; the
// watchdog tick and the tunnel idle limit are shortened for every test.
TransportTimings quickTransport(std::chrono::milliseconds poll = 150ms)
{
    TransportTimings timings;
    timings.adbPoll = poll;
    timings.watchdogTick = 250ms;
    timings.idleLimitTunnel = 3s;
    return timings;
}

bool isCall(const QStringList& call, const QStringList& words)
{
    // The words after "-s SERIAL", as the fake files them.
    const QStringList tail = call.value(0) == QLatin1String("-s") ? call.mid(2) : call;
    // This is a prefix match. {"-s","R58M40ABCDE","forward","--list"} checked against
    // {"forward","--list"} drops the first two words and compares the next two, which gives true.
    // Checking against {"forward"} alone matches every forward call.
    return tail.mid(0, words.size()) == words;
}

// qWait keeps this thread's event loop running, so the queue can make progress. The result is read
// again after the loop, so false means the deadline ran out while work was still queued.
bool waitForQueue(MacViewModel& vm, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!vm.transferQueue().isIdle() && !deadline.hasExpired())
        QTest::qWait(20);
    return vm.transferQueue().isIdle();
}

// A phone stand-in behind one fake adb device, and a view model that polls the fake.
struct Cable
{
    // Members are destroyed in reverse order of declaration, so vm goes first while the bridge it
    // was given and the fake adb still exist.
    FakeAdbState adb;
    PhoneProcess phone;
    AdbBridge bridge{quickAdb()};
    std::unique_ptr<MacViewModel> vm;

    // The phone must be running before the fake lists it, because the device entry carries the
    // phone's port. The result is false only when the phone fails to start, and the phone's
    // errorText then says why.
    bool start(const QStringList& phoneArgs = {}, const QString& model = QStringLiteral("Galaxy_S21"),
               TransportTimings timings = quickTransport())
    {
        if (!phone.start(phoneArgs))
            return false;
        adb.useAsAdb();
        adb.setDevices({{serial, QStringLiteral("device"), model, phone.port()}});
        vm = std::make_unique<MacViewModel>(timings, false);
        vm->setAdbBridge(bridge);
        return true;
    }

    // This looks the serial up in the view model's polled list. Before any poll has listed it, a
    // ready device with no model is returned.
    AdbBridge::Device device() const
    {
        for (const AdbBridge::Device& d : vm->adbDevices()) {
            if (d.serial == serial)
                return d;
        }
        return {serial, QString(), AdbBridge::DeviceState::ready};
    }

    // A hand-built ready device is passed in, so connecting does not depend on polling having run.
    bool connect()
    {
        AdbBridge::Device listed{serial, QStringLiteral("Galaxy S21"), AdbBridge::DeviceState::ready};
        return runTask(vm->connectAndroidDevice(listed, std::nullopt));
    }
};

} // namespace

class AndroidTest : public QObject
{
    Q_OBJECT

private slots:
    void connectsThroughTheTunnelAndTransfers()
    {
        Cable cable;
        QVERIFY2(cable.start(), qPrintable(cable.phone.errorText()));
        phonefixture::makeTree(cable.phone.root(), {"来自手机.txt", "DCIM/"});
        cable.vm->startAdbWatching();
        // This waits until polling has listed the one fake device. The model "Galaxy_S21" given to
        // the fake comes back with a space.
        QTRY_COMPARE_WITH_TIMEOUT(cable.vm->adbDevices().size(), 1, 30000);
        const AdbBridge::Device listed = cable.device();
        QCOMPARE(listed.model, QStringLiteral("Galaxy S21"));

        QVERIFY2(runTask(cable.vm->connectAndroidDevice(listed, std::nullopt)),
                 qPrintable(cable.vm->adbErrorMessage()));
        QCOMPARE(cable.vm->device()->id, "adb:" + serial);
        QCOMPARE(cable.vm->device()->model, QStringLiteral("Galaxy S21"));
        QVERIFY(cable.vm->connectedViaUSB());
        QCOMPARE(cable.vm->wifiTransport().connectionKind(), WiFiTransport::ConnectionKind::adbTunnel);
        QVERIFY(cable.vm->adbForward().has_value());
        // The second member of adbForward is the local port. The transport's endpoint and the
        // fake's only forward must both use it.
        const quint16 port = cable.vm->adbForward()->second;
        QCOMPARE(cable.vm->wifiTransport().endpoint()->port, port);
        QCOMPARE(cable.adb.forwards().size(), 1);
        QCOMPARE(cable.adb.forwards().first().localPort, port);
        QCOMPARE(phonefixture::remoteNames(*cable.vm), (QStringList{"DCIM", "来自手机.txt"}));

        // Both ways through the tunnel, each verified as always.
        QTemporaryDir local;
        QFile file(local.filePath("照片.jpg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(300'000, 'z'));
        file.close();
        cable.vm->openLocalDirectory(local.path());
        cable.vm->pushURLs({file.fileName()});
        QVERIFY(waitForQueue(*cable.vm));
        cable.vm->pull({phonefixture::remoteEntry(*cable.vm, "/来自手机.txt")});
        QVERIFY(waitForQueue(*cable.vm));
        // Every task in the list, both the push and the pull, must have ended in success.
        for (int i = 0; i < int(cable.vm->tasks()->tasks().size()); ++i)
            QCOMPARE(cable.vm->tasks()->tasks().at(i)->status(), TransferTask::Status::success);
        QCOMPARE(QFileInfo(cable.phone.root() + "/照片.jpg").size(), 300'000);
        QVERIFY(QFileInfo::exists(local.filePath("来自手机.txt")));

        // Disconnecting ends the forward too.
        cable.vm->disconnectWiFi();
        QVERIFY(!cable.vm->adbForward());
        QVERIFY(cable.adb.forwards().isEmpty());
    }

    void pairingPromptNamesTheDevice_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("shownName");
        QTest::newRow("by its model") << "Pixel_7"
                                      << "Pixel 7";
        // With an empty model, the prompt falls back to showing the serial.
        QTest::newRow("by its serial without a model") << "" << serial;
    }

    void pairingPromptNamesTheDevice()
    {
        QFETCH(QString, model);
        Cable cable;
        QVERIFY2(cable.start({"--pairing-code", "271828"}, model), qPrintable(cable.phone.errorText()));
        cable.vm->startAdbWatching();
        QTRY_COMPARE_WITH_TIMEOUT(cable.vm->adbDevices().size(), 1, 30000);
        // A phone that demands a code makes the connect return false with a prompt open and no
        // error text.
        QVERIFY(!runTask(cable.vm->connectAndroidDevice(cable.device(), std::nullopt)));
        QVERIFY(cable.vm->pairingPrompt().has_value());
        QTEST(cable.vm->pairingPrompt()->deviceName, "shownName");
        QCOMPARE(cable.vm->pairingPrompt()->androidSerial, std::optional(serial));
        QCOMPARE(cable.vm->pairingPrompt()->viaUSB, true);
        QVERIFY(!cable.vm->pairingPrompt()->wifiInfo);
        QVERIFY(cable.vm->adbErrorMessage().isEmpty());

        runTask(cable.vm->submitPairingCode("271828"));
        QVERIFY(!cable.vm->pairingPrompt());
        QVERIFY(cable.vm->device().has_value());
        QVERIFY(cable.vm->connectedViaUSB());
    }

    void devicesThatCannotBeConnected_data()
    {
        QTest::addColumn<AdbBridge::DeviceState>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("unauthorized")
            << AdbBridge::DeviceState::unauthorized
            << "手机尚未授权此电脑：请在手机上点「允许 USB 调试」并勾选「一律允许」，然后重试。";
        QTest::newRow("offline") << AdbBridge::DeviceState::offline
                                 << "安卓设备不可用（offline），请重新插拔数据线后重试。";
        QTest::newRow("no permissions") << AdbBridge::DeviceState::noPermissions
                                        << "安卓设备不可用（no permissions），请重新插拔数据线后重试。";
    }

    void devicesThatCannotBeConnected()
    {
        QFETCH(AdbBridge::DeviceState, state);
        Cable cable;
        QVERIFY2(cable.start(), qPrintable(cable.phone.errorText()));
        // The calls are cleared after start, so an empty log at the end shows the state was
        // refused before any adb command ran.
        cable.adb.clearCalls();
        QVERIFY(!runTask(cable.vm->connectAndroidDevice({serial, "X", state}, std::nullopt)));
        QTEST(cable.vm->adbErrorMessage(), "text");
        QVERIFY(!cable.vm->isConnectingWiFi());
        QVERIFY(cable.adb.calls().isEmpty()); // nothing was tried
    }

    void theForwardIsCheckedEveryThirdPoll()
    {
        Cable cable;
        QVERIFY2(cable.start(), qPrintable(cable.phone.errorText()));
        QVERIFY(cable.connect());
        cable.adb.clearCalls();
        cable.vm->startAdbWatching();
        // Ten health ticks give enough polls to see three forward checks.
        QTRY_VERIFY_WITH_TIMEOUT(cable.vm->adbHealthTick() >= 10, 30000);
        // Poll n lists the devices; polls 3, 6 and 9 also list the forwards before the next poll.
        QList<int> checkedPolls;
        int poll = 0;
        // Each "devices -l" call starts a new poll, and each "forward --list" is credited to the
        // latest poll. Checks after the ninth poll are ignored, since reading the log can land
        // partway through later polls.
        for (const QStringList& call : cable.adb.calls()) {
            if (isCall(call, {"devices", "-l"}))
                ++poll;
            else if (isCall(call, {"forward", "--list"}) && poll <= 9)
                checkedPolls << poll;
        }
        QCOMPARE(checkedPolls, (QList<int>{3, 6, 9}));
    }

    void aDroppedForwardIsRebuilt_data()
    {
        QTest::addColumn<bool>("portTaken");
        QTest::newRow("on its own port") << false;
        QTest::newRow("on another port when its own is taken") << true;
    }

    void aDroppedForwardIsRebuilt()
    {
        QFETCH(bool, portTaken);
        Cable cable;
        QVERIFY2(cable.start(), qPrintable(cable.phone.errorText()));
        QVERIFY(cable.connect());
        const quint16 port = cable.vm->adbForward()->second;
        // The fake loses the forward while the view model still records it, so the health check
        // finds it missing.
        QVERIFY(cable.adb.dropForward(port));
        QTcpServer squatter;
        // Holding the old local port makes rebuilding on that port fail, which forces a different
        // one.
        if (portTaken)
            QVERIFY(squatter.listen(QHostAddress::LocalHost, port));
        cable.adb.clearCalls();
        cable.vm->startAdbWatching();
        QTRY_VERIFY_WITH_TIMEOUT(cable.adb.forwards().size() == 1, 30000);
        // The recorded port is always asked for first.
        const QList<QStringList> calls = cable.adb.calls();
        // Index 3 is the word after "forward" in the "-s SERIAL forward ..." form. List and remove
        // calls are excluded because that word does not start with "tcp:".
        const auto firstCreate = std::find_if(calls.cbegin(), calls.cend(), [](const QStringList& c) {
            return isCall(c, {"forward"}) && c.value(3).startsWith("tcp:");
        });
        QVERIFY(firstCreate != calls.cend());
        QCOMPARE(firstCreate->value(3), "tcp:" + QString::number(port));

        const quint16 rebuilt = cable.adb.forwards().first().localPort;
        // The rebuilt port equals the old one exactly when nothing held the old port.
        QCOMPARE(rebuilt != port, portTaken);
        QTRY_COMPARE_WITH_TIMEOUT(cable.vm->adbForward()->second, rebuilt, 30000);
        QCOMPARE(cable.vm->wifiTransport().endpoint()->port, rebuilt);
        QVERIFY(cable.vm->adbErrorMessage().isEmpty());
        // Reloading the remote folder shows the view model now reaches the phone through the
        // rebuilt forward.
        runTask(cable.vm->reloadRemote());
        QVERIFY2(cable.vm->remoteErrorMessage().isEmpty(), qPrintable(cable.vm->remoteErrorMessage()));
    }

    void aTransferCutOffByTheTunnelSaysItWasRebuilt()
    {
        Cable cable;
        // The phone reads uploads slowly, so the transfer is still going when the tunnel goes.
        QVERIFY2(cable.start({"--fault", "/upload:slow-read:20"}), qPrintable(cable.phone.errorText()));
        QVERIFY(cable.connect());
        QTemporaryDir local;
        QFile file(local.filePath("大文件.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 4 << 20 is 4,194,304 bytes. Read slowly by the phone, this is still in flight when the
        // forward is dropped.
        file.write(QByteArray(4 << 20, 'q'));
        file.close();
        cable.vm->openLocalDirectory(local.path());
        cable.vm->pushURLs({file.fileName()});
        TransferTask* task = cable.vm->tasks()->tasks().at(0);
        // Waiting for more than 5% progress makes the drop land in the middle of the upload rather
        // than before it starts.
        QTRY_VERIFY_WITH_TIMEOUT(task->status() == TransferTask::Status::running && task->progress() > 0.05, 30000);
        QVERIFY(cable.adb.dropForward(cable.vm->adbForward()->second));
        QVERIFY(waitForQueue(*cable.vm));
        QCOMPARE(task->status(), TransferTask::Status::failed);
        QCOMPARE(task->failureMessage(), rebuiltText);
        // The phone stays connected through the new forward.
        QVERIFY(cable.vm->device().has_value());
        QCOMPARE(cable.adb.forwards().size(), 1);
        runTask(cable.vm->reloadRemote());
        QVERIFY2(cable.vm->remoteErrorMessage().isEmpty(), qPrintable(cable.vm->remoteErrorMessage()));
    }

    void anUnpluggedDeviceCannotBeRepaired()
    {
        Cable cable;
        QVERIFY2(cable.start(), qPrintable(cable.phone.errorText()));
        QVERIFY(cable.connect());
        cable.adb.dropForward(cable.vm->adbForward()->second);
        // With no devices listed, the repair cannot find the phone, so only the error message
        // changes.
        cable.adb.setDevices({});
        cable.vm->startAdbWatching();
        QTRY_COMPARE_WITH_TIMEOUT(cable.vm->adbErrorMessage(), noDeviceText, 30000);
        // Only a failed transfer decides that the phone is gone.
        QVERIFY(cable.vm->device().has_value());
    }

    void oneRepairAtATime()
    {
        Cable cable;
        QVERIFY2(cable.start(), qPrintable(cable.phone.errorText()));
        QVERIFY(cable.connect());
        // Every forward call now takes 600 ms, so the first repair is still running when the
        // second one is asked for.
        cable.adb.setBehaviour("forward", FakeAdbState::Behaviour::slow(600));
        auto first = cable.vm->healAdbTunnel(true);
        QElapsedTimer clock;
        clock.start();
        // The second repair must fail in well under the first one's 600 ms, so it returned without
        // waiting for the first.
        QCOMPARE(runTask(cable.vm->healAdbTunnel(true)), false);
        QVERIFY(clock.elapsed() < 300);
        QCOMPARE(runTask(std::move(first)), true);
    }

    void missingAdbStopsPolling()
    {
        PhoneProcess unused;
        AdbBridge bridge(quickAdb());
        // The only candidate path does not exist, so locating adb fails on the first poll.
        bridge.setCandidatePathsForTesting({QStringLiteral("/nonexistent/adb")});
        MacViewModel vm(quickTransport(), false);
        vm.setAdbBridge(bridge);
        vm.startAdbWatching();
        const QString notFound = QStringLiteral("未找到 adb：请确认安装包完整，或本机已安装 Android platform-tools。");
        QTRY_COMPARE_WITH_TIMEOUT(vm.adbUnavailableReason(), notFound, 5000);
        QCOMPARE(vm.adbErrorMessage(), notFound);
        QVERIFY(!vm.isAdbPolling());
        // The tick count stays the same over 500 ms, which shows polling stopped rather than
        // retrying.
        const int ticks = vm.adbHealthTick();
        QTest::qWait(500);
        QCOMPARE(vm.adbHealthTick(), ticks);
    }

    void sandboxedNeverPolls()
    {
        // The variable is set only around startAdbWatching, so the sandbox check happens at start.
        // The empty call log shows the fake adb was never run.
        qputenv("APP_SANDBOX_CONTAINER_ID", "zorvane-test");
        FakeAdbState adb;
        adb.useAsAdb();
        AdbBridge bridge(quickAdb());
        MacViewModel vm(quickTransport(), false);
        vm.setAdbBridge(bridge);
        vm.startAdbWatching();
        qunsetenv("APP_SANDBOX_CONTAINER_ID");
        QVERIFY(!vm.isAdbPolling());
        QVERIFY(vm.adbUnavailableReason().startsWith(QStringLiteral("当前是 Mac App Store 沙盒构建")));
        QTest::qWait(300);
        QVERIFY(vm.adbDevices().isEmpty());
        QVERIFY(adb.calls().isEmpty());
    }

    // The window never waits for adb: with every adb command taking 3 s, polling, health checks,
    // connecting and repairing leave the GUI thread's event loop turning.
    // ZORVANE_ADB_RESPONSIVENESS_SECONDS sets how long the work goes on (default 12).
    void aSlowAdbNeverFreezesTheWindow()
    {
        // qEnvironmentVariableIntValue returns 0 when the variable is unset or not a number, so 0,
        // negative or missing values all mean 12 seconds.
        const int seconds = qEnvironmentVariableIntValue("ZORVANE_ADB_RESPONSIVENESS_SECONDS") > 0
                                ? qEnvironmentVariableIntValue("ZORVANE_ADB_RESPONSIVENESS_SECONDS")
                                : 12;
        AdbBridge patient; // the product's limits: 3 s is well inside them
        Cable cable;
        QVERIFY2(cable.start({}, QStringLiteral("Galaxy_S21"), quickTransport(2s)),
                 qPrintable(cable.phone.errorText()));
        cable.adb.setBehaviour("*", FakeAdbState::Behaviour::slow(3000));
        // The bridge with the product's timeouts replaces the quick one only after start, so
        // connecting and repairs run under the product's limits.
        cable.vm->setAdbBridge(patient);

        QElapsedTimer sinceTick;
        double worst = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(10);
        // The ticker fires every 10 ms on the GUI thread. The longest gap between firings,
        // converted from nanoseconds to milliseconds, is how long the event loop was held, plus
        // the 10 ms interval.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            worst = std::max(worst, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        sinceTick.start();
        ticker.start();

        QElapsedTimer clock;
        clock.start();
        cable.vm->startAdbWatching();
        QTRY_COMPARE_WITH_TIMEOUT(cable.vm->adbDevices().size(), 1, 30000);
        const bool connected = runTask(cable.vm->connectAndroidDevice(cable.device(), std::nullopt));
        QVERIFY2(connected, qPrintable(cable.vm->adbErrorMessage()));
        // Repairs, again and again, with polls and health checks around them.
        while (clock.elapsed() < seconds * 1000) {
            // Each round drops the current forward and runs a repair, and runTask keeps the event
            // loop turning while it waits.
            cable.adb.dropForward(cable.vm->adbForward()->second);
            runTask(cable.vm->healAdbTunnel(false));
        }
        ticker.stop();
        qInfo("longest pause of the GUI thread over %d s of slow adb work: %.1f ms", int(clock.elapsed() / 1000),
              worst);
        // The window's target is 50 ms, measured on a release build (about 20 ms over a minute).
        // One adb call on this thread would stall it for 3 s; the bound catches that and leaves
        // room for sanitizer builds on a busy machine.
        QVERIFY2(worst < 250, qPrintable(QString::number(worst)));
    }

private:
    ScopedSettings m_settings;
};

QTEST_GUILESS_MAIN(AndroidTest)
#include "tst_android.moc"

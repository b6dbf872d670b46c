// The window's frame as the user sees it: the status pill, the divider between the panes, and
// which phones each connection menu offers.
#include "fakeadbstate.h"
#include "phoneprocess.h"
#include "scopedsettings.h"
#include "taskrunner.h"
#include "windowdriver.h"

#include "adb/adbbridge.h"
#include "ui/textformatter.h"

#include <QSettings>
#include <QTest>

using namespace windowdriver;

namespace {

// The name serves as id, display name and service name; the endpoint uses the WiFi transport's
// service type in the "local" domain. A phone seen on USB also gets the usb0 interface, and
// onlyUSB marks it as seen on USB alone.
WiFiDeviceInfo foundPhone(const QString& name, bool onUSB, bool onlyUSB)
{
    WiFiDeviceInfo info;
    info.id = name;
    info.name = name;
    info.endpoint = NetworkEndpoint::service(name, WiFiTransport::serviceType(), QStringLiteral("local"));
    info.isUSB = onUSB;
    if (onUSB)
        info.usbInterface = QStringLiteral("usb0");
    info.usbOnly = onlyUSB;
    return info;
}

bool lineIs(const QList<QPair<QString, bool>>& lines, const QString& text, bool enabled)
{
    // A line matches only when both its text and its enabled state are equal.
    return lines.contains(qMakePair(text, enabled));
}

} // namespace

class WindowFrameTest : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs init before each test slot, so the default settings start empty each time.
    void init() { QSettings().clear(); }

    void statusPillFollowsThePhone_data()
    {
        QTest::addColumn<QString>("storageFree");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("free space known") << "5000000000"
                                          << "iOS 17.5 · 可用 " + TextFormatter().fileSize(5'000'000'000);
        QTest::newRow("no free space") << "0"
                                       << "iOS 17.5";
    }

    void statusPillFollowsThePhone()
    {
        QFETCH(QString, storageFree);
        QFETCH(QString, subtitle);
        PhoneProcess phone;
        QVERIFY2(phone.start({"--name", "演示手机", "--system-version", "iOS 17.5", "--storage-free", storageFree}),
                 qPrintable(phone.errorText()));
        OpenWindow w;
        QVERIFY(w.open());
        auto* title = named(w.root(), "pillTitle");
        auto* second = named(w.root(), "pillSubtitle");
        QCOMPARE(title->property("text").toString(), QStringLiteral("未连接 iPhone / Android"));
        // Before any phone is connected, the pill shows the no-phone title and the hint to use the
        // menu.
        QCOMPARE(second->property("text").toString(), QStringLiteral("用右上角菜单连接手机"));

        QVERIFY(runTask(w.viewModel.connectByAddress(phone.host(), phone.port(), std::nullopt)));
        QTRY_COMPARE(title->property("text").toString(), QStringLiteral("演示手机"));
        QCOMPARE(second->property("text").toString(), subtitle);
        // Nothing of it is cut off.
        auto* pill = named(w.root(), "statusPill");
        // The pill must be at least 20 wider than its subtitle, so the subtitle is not clipped.
        QVERIFY(pill->width() >= second->width() + 20);

        w.viewModel.disconnectWiFi();
        QTRY_COMPARE(title->property("text").toString(), QStringLiteral("未连接 iPhone / Android"));
    }

    void theDividerSharesThePaneArea()
    {
        OpenWindow w;
        // The window is opened at 1000 by 700 rather than at its own size.
        QVERIFY(w.open(QSize(1000, 700)));
        QTRY_COMPARE(w.window->width(), 1000);
        auto* content = named(w.root(), "contentView");
        auto* left = named(w.root(), "computerPane");
        auto* handle = named(w.root(), "splitHandle");
        QCOMPARE(content->width(), 1000.0);
        // At the starting ratio the left pane is 496 wide; setting 0.75 gives 660, the same width
        // the 0.75 drag reaches below.
        QCOMPARE(left->width(), 496.0);
        content->setProperty("splitRatio", 0.75);
        QCOMPARE(left->width(), 660.0);
        // Put back to 0.5 so that the first drag starts from the middle.
        content->setProperty("splitRatio", 0.5);

        // Dragged: the ratio follows the pointer within 0.25 to 0.75.
        struct Drag
        {
            int toX;
            double ratio;
            double leftWidth;
        };
        // Worked example: dragging to x 5 stops at ratio 0.25 with the left pane 300 wide,
        // dragging to 995 stops at 0.75 and 660, and dragging to 600 gives 0.6 and 596.
        const Drag drags[] = {{5, 0.25, 300.0}, {995, 0.75, 660.0}, {600, 0.6, 596.0}};
        for (const Drag& drag : drags) {
            // Read again on each pass, because the previous drag moved the handle.
            const QPoint grip = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
            QTest::mousePress(w.window, Qt::LeftButton, {}, grip);
            QTest::mouseMove(w.window, grip + QPoint(drag.toX > grip.x() ? 3 : -3, 0));
            QTest::mouseMove(w.window, QPoint(drag.toX, grip.y()));
            QTest::mouseRelease(w.window, Qt::LeftButton, {}, QPoint(drag.toX, grip.y()));
            QCOMPARE(content->property("splitRatio").toDouble(), drag.ratio);
            QCOMPARE(left->width(), drag.leftWidth);
        }
    }

    // Each phone is offered on the links it was seen on; an Android device that has not allowed
    // USB debugging is shown but cannot be chosen.
    void eachMenuOffersThePhonesOfItsLinks()
    {
        FakeAdbState adb;
        adb.useAsAdb();
        // One Android device has not allowed debugging and one is ready with the model name
        // Pixel_8.
        adb.setDevices({{"R58N31", "unauthorized", "", 0}, {"emulator-5554", "device", "Pixel_8", 0}});
        AdbBridge bridge;
        OpenWindow w;
        w.viewModel.setAdbBridge(bridge);
        QVERIFY(w.open());
        // The three phones cover each case: seen on WiFi only, on WiFi and USB, and on USB only.
        w.viewModel.wifiTransport().onDevicesChanged({foundPhone("客厅的手机", false, false),
                                                      foundPhone("我的 iPhone", true, false),
                                                      foundPhone("车里的 iPhone", true, true)});
        w.viewModel.startAdbWatching();
        // Both lists must be filled before the menus are read; the adb list gets up to 5 seconds.
        QTRY_COMPARE(w.viewModel.wifiDevices().size(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(w.viewModel.adbDevices().size(), 2, 5000);

        const auto wifi = openMenu(w, "wifiMenuButton", "wifiMenu");
        // The WiFi menu offers, enabled, the two phones seen on WiFi; the USB-only one is left
        // out, and since phones were found, the empty-list hint is absent.
        QVERIFY2(lineIs(wifi, "客厅的手机", true) && lineIs(wifi, "我的 iPhone", true),
                 qPrintable(texts(wifi).join('|')));
        QVERIFY(!texts(wifi).contains("车里的 iPhone"));
        QVERIFY(!texts(wifi).contains("未发现设备。请确认："));
        // Closed before the next menu is opened.
        QMetaObject::invokeMethod(named<QObject>(w.root(), "wifiMenu"), "close");

        const auto usb = openMenu(w, "usbMenuButton", "usbMenu");
        const QStringList shown = texts(usb);
        QVERIFY2(lineIs(usb, "我的 iPhone", true) && lineIs(usb, "车里的 iPhone", true), qPrintable(shown.join('|')));
        QVERIFY(!shown.contains("客厅的手机"));
        QVERIFY(!shown.contains("未发现经数据线连接的设备。请确认："));
        // The unauthorised device is listed but disabled, with a note after its serial; the ready
        // one shows its model name with the underscore turned into a space.
        QVERIFY2(lineIs(usb, "R58N31（未授权 USB 调试）", false) && lineIs(usb, "Pixel 8", true),
                 qPrintable(shown.join('|')));
        // The iPhones first, then the Android section.
        QVERIFY(shown.indexOf("车里的 iPhone") < shown.indexOf("安卓 · USB 数据线"));
        QVERIFY(shown.indexOf("安卓 · USB 数据线") < shown.indexOf("Pixel 8"));
        // With no cable connection, the USB menu has no disconnect entry.
        QVERIFY(!shown.contains("断开 USB 连接"));
    }

    void aCableConnectionIsEndedFromTheUsbMenu()
    {
        PhoneProcess phone;
        QVERIFY2(phone.start({"--platform", "android", "--name", "Galaxy"}), qPrintable(phone.errorText()));
        FakeAdbState adb;
        adb.useAsAdb();
        // The ready device carries the phone process's port; after disconnecting, the fake's
        // forward list must be empty.
        adb.setDevices({{"R58N31", "device", "Galaxy_S21", phone.port()}});
        AdbBridge bridge;
        OpenWindow w;
        w.viewModel.setAdbBridge(bridge);
        QVERIFY(w.open());
        // The device as the view model receives it: the serial, the model name with a space, and
        // the ready state.
        const AdbBridge::Device listed{"R58N31", "Galaxy S21", AdbBridge::DeviceState::ready};
        QVERIFY(runTask(w.viewModel.connectAndroidDevice(listed, std::nullopt)));

        // A cable connection offers no disconnect entry in the WiFi menu.
        QVERIFY(!texts(openMenu(w, "wifiMenuButton", "wifiMenu")).contains("断开连接"));
        QMetaObject::invokeMethod(named<QObject>(w.root(), "wifiMenu"), "close");
        // Looked up before opening so that the entry can be found in it after the click.
        QObject* usbMenu = named<QObject>(w.root(), "usbMenu");
        QVERIFY(texts(openMenu(w, "usbMenuButton", "usbMenu")).contains("断开 USB 连接"));
        click(w.window, menuEntry(usbMenu, "断开 USB 连接"));
        QTRY_VERIFY(!w.viewModel.device());
        QTRY_VERIFY(adb.forwards().isEmpty());
        QTRY_COMPARE(named(w.root(), "pillTitle")->property("text").toString(),
                     QStringLiteral("未连接 iPhone / Android"));
    }

private:
    ScopedSettings m_settings;
};

QTEST_MAIN(WindowFrameTest)
#include "tst_windowframe.moc"

// The window's connection controls used as a user would: the WiFi and USB menus, the pairing
// sheet and the address card, against the phone stand-in.
#include "phoneprocess.h"
#include "scopedsettings.h"
#include "taskrunner.h"
#include "windowdriver.h"

#include <QSettings>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

// The exact text expected under the pairing field after a wrong code; it must match the app's
// message character for character.
const QString wrongCodeText = QStringLiteral("配对码不正确，请核对手机上「连接管理」里显示的 6 位数字");

} // namespace

using namespace windowdriver;

class ConnectionUiTest : public QObject
{
    Q_OBJECT

private:
    using Window = OpenWindow;

private slots:
    // Runs before every slot, so devices or addresses remembered by an earlier slot cannot add
    // lines to the menus checked here.
    void init() { QSettings().clear(); }

    void thePairingSheetGatesTheCodeAndConnects()
    {
        PhoneProcess phone;
        QVERIFY2(phone.start({"--pairing-code", "482915"}), qPrintable(phone.errorText()));
        Window w;
        QVERIFY(w.open());
        // The connect must report failure. That failure, not an error card, is what opens the
        // pairing sheet checked next.
        QVERIFY(!runTask(w.viewModel.connectByAddress(phone.host(), phone.port(), std::nullopt)));
        QObject* sheet = named<QObject>(w.root(), "pairingDialog");
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        auto* field = named(w.root(), "pairingCodeField");
        auto* connectButton = named(w.root(), "pairingConnectButton");
        QVERIFY(field && connectButton);

        field->forceActiveFocus();
        // Five digits are accepted by the field, but the connect button stays disabled until the
        // code has six.
        type(w.window, "48291");
        QCOMPARE(field->property("text").toString(), QStringLiteral("48291"));
        QVERIFY(!connectButton->isEnabled());
        // A wrong code: the phone's refusal under the field, the sheet still open.
        field->setProperty("text", QStringLiteral("000000"));
        QVERIFY(connectButton->isEnabled());
        click(w.window, connectButton);
        // Not sent twice while the phone checks it.
        QVERIFY(!connectButton->isEnabled());
        // QTRY waits for the phone's reply. The sheet must still be open, and the button
        // re-enables so the user can retry.
        auto* error = named(w.root(), "pairingError");
        QTRY_COMPARE(error->property("text").toString(), wrongCodeText);
        QVERIFY(error->isVisible());
        QVERIFY(sheet->property("opened").toBool());
        QTRY_VERIFY(connectButton->isEnabled());

        // The right code typed with blanks around it is sent trimmed; Return submits.
        field->setProperty("text", QString());
        field->forceActiveFocus();
        type(w.window, " 482915 ");
        // A tab is appended after the typed spaces, so trimming must drop every kind of
        // surrounding whitespace before the code counts as six digits.
        field->setProperty("text", field->property("text").toString() + "\t");
        QTest::keyClick(w.window, Qt::Key_Return);
        // Success shows up as a device in the view model, then as the sheet closing and the prompt
        // being cleared.
        QTRY_VERIFY(w.viewModel.device().has_value());
        QTRY_VERIFY(!sheet->property("opened").toBool());
        QVERIFY(!w.viewModel.pairingPrompt());
        // The sheet hears when the code's check (and the first listing) is over.
        QTRY_VERIFY(!sheet->property("checking").toBool());
    }

    void cancellingTheSheetDropsThePrompt()
    {
        PhoneProcess phone;
        QVERIFY2(phone.start({"--pairing-code", "482915"}), qPrintable(phone.errorText()));
        Window w;
        QVERIFY(w.open());
        // The result is ignored; only the pairing sheet it raises matters here.
        runTask(w.viewModel.connectByAddress(phone.host(), phone.port(), std::nullopt));
        QObject* sheet = named<QObject>(w.root(), "pairingDialog");
        QTRY_VERIFY(sheet->property("opened").toBool());
        // Escape cancels: the sheet closes, the prompt is cleared, and no device gets connected.
        QTest::keyClick(w.window, Qt::Key_Escape);
        QTRY_VERIFY(!sheet->property("opened").toBool());
        QVERIFY(!w.viewModel.pairingPrompt());
        QVERIFY(!w.viewModel.device());
    }

    void theMenusFollowTheConnection()
    {
        PhoneProcess phone;
        // The name option lets the menu lines be matched against a known device name.
        QVERIFY2(phone.start({"--name", "演示手机"}), qPrintable(phone.errorText()));
        Window w;
        QVERIFY(w.open());
        QObject* wifiMenu = named<QObject>(w.root(), "wifiMenu");
        QObject* usbMenu = named<QObject>(w.root(), "usbMenu");

        // Nothing found yet: the empty-state lines, no disconnect entry.
        click(w.window, named(w.root(), "wifiMenuButton"));
        // Menus open asynchronously, so each open is awaited with QTRY before its lines are read.
        QTRY_VERIFY(wifiMenu->property("opened").toBool());
        QStringList shown = texts(menuLines(wifiMenu));
        QVERIFY2(shown.contains("未发现设备。请确认：") && shown.contains("2. 两端在同一 WiFi 下"),
                 qPrintable(shown.join('|')));
        QVERIFY(!shown.contains("断开连接"));
        // The menu is closed through its own method, so each later click starts from a closed
        // menu.
        QMetaObject::invokeMethod(wifiMenu, "close");

        QVERIFY(runTask(w.viewModel.connectByAddress(phone.host(), phone.port(), std::nullopt)));
        click(w.window, named(w.root(), "wifiMenuButton"));
        QTRY_VERIFY(wifiMenu->property("opened").toBool());
        const auto lines = menuLines(wifiMenu);
        shown = texts(lines);
        // The header line must come first. After connecting, the device name, the address entry, a
        // forget entry naming the device and the disconnect entry all appear, and the empty-state
        // hint is gone.
        QCOMPARE(shown.first(), QStringLiteral("WiFi 自动发现（iPhone / Android）"));
        QVERIFY2(shown.contains("演示手机") && shown.contains("按地址连接…") && shown.contains("忘记「演示手机」")
                     && shown.contains("断开连接"),
                 qPrintable(shown.join('|')));
        QVERIFY(!shown.contains("未发现设备。请确认："));
        QMetaObject::invokeMethod(wifiMenu, "close");

        // Connected over WiFi: the USB menu has no disconnect entry.
        click(w.window, named(w.root(), "usbMenuButton"));
        QTRY_VERIFY(usbMenu->property("opened").toBool());
        shown = texts(menuLines(usbMenu));
        // The USB menu lists its own entries only; its disconnect entry stays absent because the
        // connection is over WiFi.
        QVERIFY2(shown.contains("安卓 · USB 数据线") && !shown.contains("断开 USB 连接"), qPrintable(shown.join('|')));
        QMetaObject::invokeMethod(usbMenu, "close");

        // "断开连接" from the menu.
        click(w.window, named(w.root(), "wifiMenuButton"));
        QTRY_VERIFY(wifiMenu->property("opened").toBool());
        // menuEntry looks the line up by its text and can return null, hence the check before
        // clicking.
        QQuickItem* disconnect = menuEntry(wifiMenu, "断开连接");
        QVERIFY(disconnect);
        click(w.window, disconnect);
        QTRY_VERIFY(!w.viewModel.device());
        // The menu closes, although its content changed under the click.
        QTRY_VERIFY(!wifiMenu->property("visible").toBool());
    }

    void theAddressCardConnects()
    {
        PhoneProcess phone;
        QVERIFY2(phone.start({"--name", "书房的手机"}), qPrintable(phone.errorText()));
        Window w;
        QVERIFY(w.open());
        QObject* wifiMenu = named<QObject>(w.root(), "wifiMenu");
        click(w.window, named(w.root(), "wifiMenuButton"));
        QTRY_VERIFY(wifiMenu->property("opened").toBool());
        // This entry opens the address card, which is checked for being shown rather than opened.
        click(w.window, menuEntry(wifiMenu, "按地址连接…"));
        auto* card = named<QObject>(w.root(), "addressDialog");
        QTRY_VERIFY(isShown(card));

        auto* field = named(card, "promptField");
        auto* confirm = named(card, "confirmButton");
        // Confirm stays disabled while the field is empty.
        QVERIFY(!confirm->isEnabled());
        // Typed at once: the field has the focus when the card shows.
        type(w.window, "书房");
        // Text that is not in host:port form keeps the card open and shows an error naming the
        // expected "地址:端口" format.
        QTest::keyClick(w.window, Qt::Key_Return);
        QVERIFY(isShown(card));
        QVERIFY(card->property("errorText").toString().contains("地址:端口"));

        field->setProperty("text", QString());
        field->forceActiveFocus();
        type(w.window, phone.address());
        click(w.window, confirm);
        QTRY_VERIFY(!isShown(card));
        QTRY_VERIFY(w.viewModel.device().has_value());
        QCOMPARE(w.viewModel.device()->name, QStringLiteral("书房的手机"));
    }

    void anOperationErrorIsShownOnceAsACard()
    {
        // No phone is needed: notices are pushed straight into the view model.
        Window w;
        QVERIFY(w.open());
        auto* layer = named<QObject>(w.root(), "noticeDialog");
        QVERIFY(!isShown(layer));
        w.viewModel.notify(Notice::error(Notice::Source::phoneFiles, QStringLiteral("“照片”已存在")));
        QTRY_VERIFY(isShown(layer));
        QCOMPARE(named(layer, "confirmMessage")->property("text").toString(), QStringLiteral("“照片”已存在"));
        // Told once: closing the card dismisses it.
        click(w.window, named(layer, "confirmCardButton"));
        QTRY_VERIFY(!isShown(layer));
        // Dismissing the card clears the notice in the view model too, so it is not shown again.
        QVERIFY(w.viewModel.notice().text.isEmpty());

        // Escape closes it too, and so does a click on the backdrop.
        w.viewModel.notify(Notice::error(Notice::Source::phoneFiles, QStringLiteral("删除失败")));
        QTRY_VERIFY(isShown(layer));
        QTest::keyClick(w.window, Qt::Key_Escape);
        QTRY_VERIFY(!isShown(layer));
        w.viewModel.notify(Notice::error(Notice::Source::phoneFiles, QStringLiteral("重命名失败")));
        QTRY_VERIFY(isShown(layer));
        // A click at (5, 5), far from the centred card, lands on the backdrop.
        QTest::mouseClick(w.window, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!isShown(layer));

        // Two at once: the second waits for the first to be closed.
        w.viewModel.notify(Notice::error(Notice::Source::phoneFiles, QStringLiteral("第一")));
        // Notices queue up. The second waits until the first is dismissed and then shows in the
        // same layer, which stays shown in between.
        w.viewModel.notify(Notice::error(Notice::Source::phoneFiles, QStringLiteral("第二")));
        QTRY_COMPARE(named(layer, "confirmMessage")->property("text").toString(), QStringLiteral("第一"));
        click(w.window, named(layer, "confirmCardButton"));
        QTRY_COMPARE(named(layer, "confirmMessage")->property("text").toString(), QStringLiteral("第二"));
        QVERIFY(isShown(layer));
        click(w.window, named(layer, "confirmCardButton"));
        QTRY_VERIFY(!isShown(layer));
    }

private:
    // Held for the whole test object, so every slot runs inside the settings scope it sets up.
    ScopedSettings m_settings;
};

// A full GUI application is needed because the slots drive a QQuickWindow with real key and mouse
// events.
QTEST_MAIN(ConnectionUiTest)
#include "tst_connectionui.moc"

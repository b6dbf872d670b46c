// The rules that turn what the browser sees into the connection menu's list, and discovery's
// behaviour when the machine's mDNS daemon cannot be reached.
#include "transport/discovereddevices.h"
#include "transport/interfaceroles.h"
#include "transport/wifitransport.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

// Registers InterfaceRoles with Qt's meta-type system so that theUSBLinkIsRecognised_data can
// declare a test data column of that type.
Q_DECLARE_METATYPE(InterfaceRoles)

namespace {

// Builds a browse result with a fixed service type and domain, seen on "en0" unless other
// interfaces are given, so each test varies only the name or the interfaces.
BrowseResult seen(const QString& name, const QStringList& interfaces = {QStringLiteral("en0")})
{
    return BrowseResult{name, QStringLiteral("_tarnivox._tcp"), QStringLiteral("local"), interfaces};
}

// The first list fills linkLocal and the second fills routable. Both become sets, so a name listed
// twice counts once.
InterfaceRoles roles(const QStringList& linkLocal, const QStringList& routable)
{
    InterfaceRoles made;
    made.linkLocal = QSet<QString>(linkLocal.cbegin(), linkLocal.cend());
    made.routable = QSet<QString>(routable.cbegin(), routable.cend());
    return made;
}

// Keeps the list's order, so comparing the names checks both which devices were kept and how they
// were sorted.
QStringList names(const QList<WiFiDeviceInfo>& devices)
{
    QStringList listed;
    for (const WiFiDeviceInfo& device : devices)
        listed << device.name;
    return listed;
}

} // namespace

class DiscoveryTest : public QObject
{
    Q_OBJECT

private slots:
    // The rows expect a name to be dropped when it starts with "sdk" in any case, contains
    // "gphone" in any case, or is the emulator name. "Xsdk_phone" stays, which shows that the sdk
    // rule looks only at the start.
    void developerImagesAreLeftOut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("listed");
        QTest::newRow("SDK image") << "sdk_gphone64_arm64" << false;
        QTest::newRow("SDK prefix in capitals") << "SDK_phone" << false;
        QTest::newRow("gphone inside") << "My gPhone" << false;
        QTest::newRow("emulator") << "Android Emulator" << false;
        QTest::newRow("a phone") << "My Phone" << true;
        QTest::newRow("sdk not at the start") << "Xsdk_phone" << true;
        QTest::newRow("Chinese name") << "小明的手机" << true;
    }

    void developerImagesAreLeftOut()
    {
        QFETCH(QString, name);
        QFETCH(bool, listed);
        // Every row is seen on en0, which is routable, so the name rule is the only thing that can
        // make the count 0.
        const auto devices = DiscoveredDevices::fromResults({seen(name)}, roles({}, {"en0"}));
        QCOMPARE(devices.size(), listed ? 1 : 0);
    }

    void listedInFileBrowserOrder()
    {
        // The expected order ignores case and compares digit runs as numbers, so "Phone 2" comes
        // before "phone 10" even though "1" sorts before "2" as text.
        const auto devices = DiscoveredDevices::fromResults(
            {seen("phone 10"), seen("Phone 2"), seen("apple"), seen("Phone 2", {"en1"})}, roles({}, {"en0", "en1"}));
        QCOMPARE(names(devices), (QStringList{"apple", "Phone 2", "Phone 2", "phone 10"}));
        // Two phones named alike stay two entries, in the order they were seen.
        QCOMPARE(devices[1].endpoint.interfaces, QStringList{"en0"});
        // The en0 entry, seen first, stays ahead of the en1 entry with the same name, so the sort
        // keeps the seen order for equal names.
        QCOMPARE(devices[2].endpoint.interfaces, QStringList{"en1"});
    }

    void theUSBLinkIsRecognised_data()
    {
        // The name column is optional because a browse result may carry no service name; the last
        // row checks the fallback name used in that case.
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QStringList>("interfaces");
        QTest::addColumn<InterfaceRoles>("roles");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<std::optional<QString>>("usbInterface");
        QTest::addColumn<std::optional<QString>>("interfaceName");
        QTest::addColumn<bool>("usbOnly");

        const std::optional<QString> none;
        const std::optional<QString> phone = QStringLiteral("iPhone");
        // Across the rows, usbInterface is the interface that is link-local (or, with no roles
        // known, the "iPhone USB" interface), and interfaceName prefers it. usbOnly is true only
        // when none of the device's interfaces is routable: with en0 routable, "both links" and
        // "an interface in both sets" are false.
        QTest::newRow("link-local only") << phone << QStringList{"en5"} << roles({"en5"}, {"en0"}) << "iPhone"
                                         << std::optional<QString>("en5") << std::optional<QString>("en5") << true;
        QTest::newRow("routable only") << phone << QStringList{"en0"} << roles({"en5"}, {"en0"}) << "iPhone" << none
                                       << std::optional<QString>("en0") << false;
        QTest::newRow("both links") << phone << QStringList{"en0", "en5"} << roles({"en5"}, {"en0"}) << "iPhone"
                                    << std::optional<QString>("en5") << std::optional<QString>("en5") << false;
        QTest::newRow("an interface in both sets")
            << phone << QStringList{"en0"} << roles({"en0"}, {"en0"}) << "iPhone" << std::optional<QString>("en0")
            << std::optional<QString>("en0") << false;
        QTest::newRow("named iphone, no address roles")
            << phone << QStringList{"iPhone USB"} << roles({}, {}) << "iPhone" << std::optional<QString>("iPhone USB")
            << std::optional<QString>("iPhone USB") << true;
        QTest::newRow("no interfaces, no name")
            << none << QStringList{} << roles({"en5"}, {"en0"}) << "未知手机" << none << none << false;
    }

    void theUSBLinkIsRecognised()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(QStringList, interfaces);
        QFETCH(InterfaceRoles, roles);
        // seen() takes a plain QString, so the optional name is set afterwards to let the last row
        // express an absent name.
        BrowseResult result = seen(QString(), interfaces);
        result.serviceName = name;
        const WiFiDeviceInfo device = DiscoveredDevices::deviceFor(result, roles);
        QTEST(device.name, "shownName");
        QTEST(device.usbInterface, "usbInterface");
        QTEST(device.interfaceName, "interfaceName");
        QTEST(device.usbOnly, "usbOnly");
        // For every row, isUSB must agree with whether a USB interface was found, and the id must
        // be the endpoint's debug description.
        QCOMPARE(device.isUSB, device.usbInterface.has_value());
        QCOMPARE(device.id, device.endpoint.debugDescription());
    }

    void interfaceRolesByAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("linkLocal");
        QTest::addColumn<bool>("routable");
        QTest::newRow("link-local") << "169.254.12.7" << true << false;
        QTest::newRow("loopback") << "127.0.0.1" << false << false;
        QTest::newRow("private network") << "192.168.1.20" << false << true;
        QTest::newRow("other loopback address") << "127.0.0.2" << false << true;
        QTest::newRow("not link-local") << "169.25.1.1" << false << true;
    }

    void interfaceRolesByAddress()
    {
        QFETCH(QString, address);
        InterfaceRoles roles;
        // Each row adds one address to eth0 and checks the two sets separately, so an address can
        // land in neither set, as loopback does.
        roles.addAddress("eth0", address);
        QTEST(roles.linkLocal.contains("eth0"), "linkLocal");
        QTEST(roles.routable.contains("eth0"), "routable");
    }

    // No system bus here: discovery reports why, keeps retrying, and lists the phones reached by
    // address all the same.
    void aMissingDaemonIsAFailureThatIsRetried()
    {
        // Points the system bus at a socket path that does not exist, before browsing starts, so
        // the mDNS daemon cannot be reached.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zorvane-test-bus");
        TransportTimings timings;
        // A 200 ms retry lets at least three failures arrive well within the 3000 ms wait below.
        timings.discoveryRetry = 200ms;
        WiFiTransport transport(timings);
        QStringList errors;
        QList<QList<WiFiDeviceInfo>> reports;
        transport.onBrowseError = [&](const std::optional<QString>& text) { errors << text.value_or("(none)"); };
        transport.onDevicesChanged = [&](const QList<WiFiDeviceInfo>& list) { reports << list; };
        transport.startBrowsing();
        transport.startBrowsing(); // starting again replaces the browser, it does not add one
        // Three or more errors show that discovery keeps retrying rather than stopping after the
        // first failure.
        QTRY_COMPARE_WITH_TIMEOUT(errors.size() >= 3, true, 3000);
        for (const QString& error : std::as_const(errors)) {
            // Each text must be the fixed prefix, a cause, and the fixed suffix; the size check
            // that follows makes sure the cause is not empty.
            QVERIFY2(error.startsWith("WiFi 设备发现故障：") && error.endsWith("，已自动重启扫描"), qPrintable(error));
            QVERIFY(error.size() > QString("WiFi 设备发现故障：，已自动重启扫描").size());
        }
        // Browsing counts as settled even though every attempt failed.
        QVERIFY(transport.browseSettled());

        // Devices given by address must be reported while discovery is down; the latest report has
        // to hold exactly this device.
        transport.setAddressedDevices({[] {
            WiFiDeviceInfo info;
            info.endpoint = NetworkEndpoint::hostAndPort("192.168.1.9", 8765);
            info.id = info.endpoint.debugDescription();
            info.name = "家里的手机";
            return info;
        }()});
        QCOMPARE(names(reports.last()), QStringList{"家里的手机"});
    }
};

// Runs the tests without a GUI; the event loop still runs, which QTRY_COMPARE_WITH_TIMEOUT needs
// to deliver the retries.
QTEST_GUILESS_MAIN(DiscoveryTest)
#include "tst_discovery.moc"

// The phone session on its own, without a window: pairing, remembering, the free space a
// transfer saw, and a connection given up.
#include "session/phonesession.h"

#include "phoneprocess.h"
#include "scopedsettings.h"
#include "taskrunner.h"

#include <QSignalSpy>
#include <QTest>

class PhoneSessionTest : public QObject
{
    Q_OBJECT

private slots:
    // The first session finds the phone waiting for a code. A wrong code fails and leaves an
    // error. The right code ends the prompt and fills in the device. The second session, created
    // in the same settings scope, then shows what was stored.
    void pairedPhoneIsRememberedByAnotherSession()
    {
        PhoneProcess phone;
        QVERIFY2(phone.start({"--pairing-code", "482915"}), qPrintable(phone.errorText()));
        {
            PhoneSession session;
            // The connection task reports failure while pairing is still needed, yet leaves a
            // prompt open for the code.
            QVERIFY(!runTask(session.connectByAddress(phone.host(), phone.port(), std::nullopt)));
            QVERIFY(session.pairingPrompt().has_value());
            QVERIFY(!runTask(session.submitPairingCode("000000")));
            QVERIFY(!session.pairingError().isEmpty());
            QVERIFY(runTask(session.submitPairingCode("482915")));
            QVERIFY(!session.pairingPrompt());
            QCOMPARE(session.device()->name, QStringLiteral("演示手机"));
        }
        // Listed from the start, under the name it gave, before anything is found.
        PhoneSession later;
        QCOMPARE(later.phones().size(), 1);
        QCOMPARE(later.phones().first().name, QStringLiteral("演示手机"));
        // Knowing the phone does not make it the current device; that takes a connection.
        QVERIFY(!later.device());

        later.forgetPhone(later.phones().first().id);
        QVERIFY(later.phones().isEmpty());
        // A brand-new session also finds the list empty, so forgetting reaches the stored settings
        // and not only this object.
        QVERIFY(PhoneSession().phones().isEmpty());
    }

    // Free space counts as a change only when it differs from what the device already shows.
    void freeSpaceSeenByATransferIsShown()
    {
        PhoneSession session;
        session.noteFreeSpace(5); // no phone: nothing to update
        QVERIFY(!session.device());

        DeviceInfo device;
        device.id = QStringLiteral("p");
        device.storageFree = 100;
        session.adopt(device, false);
        QSignalSpy changed(&session, &PhoneSession::deviceChanged);
        // 100 equals the adopted storageFree of 100, so no signal; 40 then differs and gives
        // exactly one.
        session.noteFreeSpace(100);
        QCOMPARE(changed.count(), 0);
        session.noteFreeSpace(40);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(session.device()->storageFree, std::optional<qint64>(40));
    }

    void aLostConnectionIsGivenUpAndTold()
    {
        PhoneProcess phone;
        QVERIFY2(phone.start({}), qPrintable(phone.errorText()));
        PhoneSession session;
        QVERIFY(runTask(session.connectByAddress(phone.host(), phone.port(), std::nullopt)));
        QVERIFY(session.transport().connectedDevice().has_value());
        QSignalSpy tunnel(&session, &PhoneSession::tunnelLost);

        // A phone reached by address is dropped from both the session and its transport in one
        // call.
        session.declareConnectionLost();
        QVERIFY(!session.device());
        QVERIFY(!session.transport().connectedDevice());
        QVERIFY2(session.connectError().startsWith("WiFi 连接已断开"), qPrintable(session.connectError()));
        QCOMPARE(tunnel.count(), 0); // told where a WiFi phone's trouble is told
    }

private:
    // Held for the whole life of the test object, so every test function runs while it exists.
    ScopedSettings m_settings;
};

QTEST_GUILESS_MAIN(PhoneSessionTest)
#include "tst_phonesession.moc"

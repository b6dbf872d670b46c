#pragma once

#include "common/updateproperty.h"

#include "adb/adbbridge.h"
#include "transport/deviceinfo.h"
#include "transport/transporttimings.h"
#include "transport/wifideviceinfo.h"
#include "transport/wifitransport.h"

#include <QCoroTask>
#include <QObject>
#include <QPair>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <memory>
#include <optional>

// The connection to one phone and everything that leads to it: the phones found on the network
// and those remembered by address, connecting over WiFi, an iPhone's USB link or an Android
// phone's adb tunnel, the pairing code a phone may demand, the adb watch and the tunnel's upkeep.
// One per process; everything runs on the thread that owns it. No operation throws: failures
// land in the published error texts.
class PhoneSession : public QObject
{
    Q_OBJECT

public:
    // A phone that demanded its pairing code: the connection to try again with the code.
    struct PairingPrompt
    {
        QUuid id = QUuid::createUuid();
        QString deviceName;
        std::optional<WiFiDeviceInfo> wifiInfo;
        bool viaUSB = false;
        std::optional<QString> androidSerial;
    };

    explicit PhoneSession(TransportTimings timings = {}, QObject* parent = nullptr);
    ~PhoneSession() override;

    WiFiTransport& transport() { return m_transport; }
    const WiFiTransport& transport() const { return m_transport; }

    // Published state.
    const std::optional<DeviceInfo>& device() const { return m_device; }
    bool connectedViaUSB() const { return m_connectedViaUSB; }
    bool isConnecting() const { return m_isConnecting; }
    // Why the last WiFi or USB-link connection failed, or that it was lost.
    QString connectError() const { return m_connectError; }
    QString browseError() const { return m_browseError; }
    // Found by discovery, and reached by address (remembered ones and those named this session).
    const QList<WiFiDeviceInfo>& phones() const { return m_phones; }
    const std::optional<PairingPrompt>& pairingPrompt() const { return m_pairingPrompt; }
    QString pairingError() const { return m_pairingError; }
    const QList<AdbBridge::Device>& adbDevices() const { return m_adbDevices; }
    QString adbError() const { return m_adbError; }
    QString adbUnavailableReason() const { return m_adbUnavailableReason; }
    const std::optional<QPair<QString, quint16>>& adbForward() const { return m_adbForward; }
    int adbHealthTick() const { return m_adbHealthTick; }
    bool isAdbPolling() const { return m_adbPollTimer != nullptr; }

    // Adopts a connection the transport has just made: the phone becomes `device`.
    void adopt(const DeviceInfo& device, bool viaUSB);
    // Finding phones on the network; the list follows in phonesChanged.
    void startBrowsing();
    // True when the phone ends up connected. A phone that demands pairing opens the pairing
    // prompt instead; other failures land in connectError, and an earlier phone stays shown.
    QCoro::Task<bool> connectPhone(WiFiDeviceInfo info, std::optional<QString> pairingCode, bool viaUSB);
    // A phone named by address joins the list at once (as "HOST:PORT" until it names itself) and
    // is connected; once connected it is remembered across restarts.
    QCoro::Task<bool> connectByAddress(QString host, int port, std::optional<QString> pairingCode);
    // Tries the prompt's connection again with `code`; true when it connected (the prompt closes),
    // else the reason lands in pairingError.
    QCoro::Task<bool> submitPairingCode(QString code);
    void cancelPairing();
    void disconnect();
    // Removes a phone reached by address from the list and the settings; the connection, if any,
    // stays.
    void forgetPhone(const QString& id);
    // The phone stopped answering during a transfer: the connection is given up, and the reason
    // told (connectionLost with the text, for a tunnel; connectError, for WiFi).
    void declareConnectionLost();
    // The phone's free space, as it was just asked.
    void noteFreeSpace(qint64 free);

    // Android phones on a cable, through adb: the 2-second poll of attached devices (every third
    // poll also checks the tunnel's forward), connecting through a new forward, and repairing the
    // tunnel. Every adb run happens off this thread, except removing a forward when a connection
    // ends.
    void startAdbWatching();
    QCoro::Task<bool> connectAndroidDevice(AdbBridge::Device device, std::optional<QString> pairingCode);
    // True when the tunnel is usable afterwards. At most one repair runs at a time; a repair asked
    // for meanwhile is false at once.
    QCoro::Task<bool> healAdbTunnel(bool force);
    // The bridge to use instead of the shared one (tests); before startAdbWatching.
    void setAdbBridge(AdbBridge& bridge) { m_adbBridge = &bridge; }
    // How an adb device is shown: its model, else its serial.
    static QString shownName(const AdbBridge::Device& device);

signals:
    void deviceChanged();
    void connectedViaUSBChanged();
    void isConnectingChanged();
    void connectErrorChanged();
    void browseErrorChanged();
    void phonesChanged();
    void pairingPromptChanged();
    void pairingErrorChanged();
    void adbDevicesChanged();
    void adbErrorChanged();
    void adbUnavailableReasonChanged();
    // The cable tunnel of the connected phone stopped answering; `text` says what to do.
    void tunnelLost(const QString& text);

private:
    void setAddressedPhones(const QList<WiFiDeviceInfo>& phones);
    // Keeps a phone reached by address at the top of the list under the name it gave.
    void rememberAddressedPhone(const WiFiDeviceInfo& info, const QString& phoneName);
    void askForPairingCode(const PairingPrompt& prompt);
    void refreshAdbDevices();
    void applyAdbPoll(const QList<AdbBridge::Device>& devices, bool forwardHealthy);
    void applyAdbPollFailure(const std::exception_ptr& failure);
    // Ends the forward a connection used: on this thread, bounded by the tool's removal limit.
    void removeAdbForward();

    WiFiTransport m_transport;
    std::optional<DeviceInfo> m_device;
    bool m_connectedViaUSB = false;
    bool m_isConnecting = false;
    QString m_connectError;
    QString m_browseError;
    QList<WiFiDeviceInfo> m_phones;
    QList<WiFiDeviceInfo> m_addressedPhones; // remembered ones and those named this session
    std::optional<PairingPrompt> m_pairingPrompt;
    QString m_pairingError;
    QList<AdbBridge::Device> m_adbDevices;
    QString m_adbError;
    QString m_adbUnavailableReason;
    std::optional<QPair<QString, quint16>> m_adbForward;
    int m_adbHealthTick = 0;
    bool m_isHealingTunnel = false;
    AdbBridge* m_adbBridge = &AdbBridge::shared();
    std::unique_ptr<QTimer> m_adbPollTimer;
    bool m_adbPollRunning = false;
    // adb runs may each block for seconds: a pool of their own keeps them from starving the
    // hashing and listing work of the global pool.
    std::unique_ptr<QThreadPool> m_adbPool;
};

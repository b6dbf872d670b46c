// Finding phones and connecting to them over WiFi or an iPhone's USB link: the list for the
// connection menu, the connect with its pairing prompt, and disconnecting.
#include "phonesession.h"

#include "common/languagemanager.h"
#include "common/zorvaneerror.h"
#include "transport/rememberedphones.h"
#include "transport/transporterror.h"

#include <QPointer>

#include <algorithm>

PhoneSession::PhoneSession(TransportTimings timings, QObject* parent) : QObject(parent), m_transport(timings)
{
    // The transport may outlive a report's delivery only as a member of this object, so the
    // callbacks need no guard beyond the queued call's own context.
    m_transport.onDevicesChanged = [this](const QList<WiFiDeviceInfo>& devices) {
        QMetaObject::invokeMethod(
            this, [this, devices] { updateProperty(this, m_phones, devices, &PhoneSession::phonesChanged); },
            Qt::QueuedConnection);
    };
    m_transport.onBrowseError = [this](const std::optional<QString>& text) {
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                updateProperty(this, m_browseError, text.value_or(QString()), &PhoneSession::browseErrorChanged);
            },
            Qt::QueuedConnection);
    };
    // Phones reached by address before are listed from the start, found or not.
    setAddressedPhones(RememberedPhones::load());
}

PhoneSession::~PhoneSession() = default;

void PhoneSession::startBrowsing()
{
    m_transport.startBrowsing();
}

void PhoneSession::setAddressedPhones(const QList<WiFiDeviceInfo>& phones)
{
    m_addressedPhones = phones;
    m_transport.setAddressedDevices(phones);
    // Listed at once as well, not only when the transport's report is delivered.
    updateProperty(this, m_phones, m_transport.devices(), &PhoneSession::phonesChanged);
}

void PhoneSession::adopt(const DeviceInfo& device, bool viaUSB)
{
    updateProperty(this, m_device, std::optional<DeviceInfo>(device), &PhoneSession::deviceChanged);
    updateProperty(this, m_connectedViaUSB, viaUSB, &PhoneSession::connectedViaUSBChanged);
}

QCoro::Task<bool> PhoneSession::connectPhone(WiFiDeviceInfo info, std::optional<QString> pairingCode, bool viaUSB)
{
    const QPointer<PhoneSession> alive(this);
    updateProperty(this, m_isConnecting, true, &PhoneSession::isConnectingChanged);
    updateProperty(this, m_connectError, QString(), &PhoneSession::connectErrorChanged);
    // The earlier phone stays shown until this attempt has an outcome, but its connection ends now.
    if (m_device)
        m_transport.disconnect();

    std::optional<DeviceInfo> connected;
    std::optional<QString> failure;
    bool pairingDemanded = false;
    try {
        connected = co_await m_transport.connect(info, pairingCode, viaUSB);
    } catch (const std::exception& error) {
        pairingDemanded = TransportError::isPairingRequired(error);
        failure = errorDescription(error);
    }
    if (!alive)
        co_return false;

    if (connected) {
        if (!info.endpoint.isService())
            rememberAddressedPhone(info, connected->name);
        // A phone seen only on a USB link is a cable connection even when the link was not pinned.
        adopt(*connected, m_transport.usedUSBOnLastConnect() || info.usbOnly);
    } else if (pairingDemanded) {
        PairingPrompt prompt;
        prompt.deviceName = info.name;
        prompt.wifiInfo = info;
        prompt.viaUSB = viaUSB;
        askForPairingCode(prompt);
    } else {
        updateProperty(this, m_connectedViaUSB, false, &PhoneSession::connectedViaUSBChanged);
        updateProperty(this, m_connectError, *failure, &PhoneSession::connectErrorChanged);
    }
    updateProperty(this, m_isConnecting, false, &PhoneSession::isConnectingChanged);
    co_return connected.has_value();
}

void PhoneSession::askForPairingCode(const PairingPrompt& prompt)
{
    // Told every time: each demand is a prompt of its own, and the sheet starts afresh.
    m_pairingPrompt = prompt;
    emit pairingPromptChanged();
}

void PhoneSession::rememberAddressedPhone(const WiFiDeviceInfo& info, const QString& phoneName)
{
    RememberedPhones::remember(info.id, phoneName);
    QList<WiFiDeviceInfo> phones = m_addressedPhones;
    phones.removeIf([&](const WiFiDeviceInfo& phone) { return phone.id == info.id; });
    WiFiDeviceInfo named = info;
    named.name = phoneName.isEmpty() ? info.id : phoneName;
    phones.prepend(named);
    setAddressedPhones(phones);
}

QCoro::Task<bool> PhoneSession::submitPairingCode(QString code)
{
    if (!m_pairingPrompt)
        co_return false;
    const PairingPrompt prompt = *m_pairingPrompt;
    const QPointer<PhoneSession> alive(this);
    updateProperty(this, m_pairingError, QString(), &PhoneSession::pairingErrorChanged);

    // An Android prompt whose device is no longer listed makes no attempt.
    bool connected = false;
    if (prompt.androidSerial) {
        const auto listed = std::find_if(m_adbDevices.cbegin(), m_adbDevices.cend(),
                                         [&](const AdbBridge::Device& d) { return d.serial == *prompt.androidSerial; });
        if (listed != m_adbDevices.cend()) {
            const AdbBridge::Device device = *listed;
            std::optional<QString> given = code;
            connected = co_await connectAndroidDevice(device, given);
        }
    } else if (prompt.wifiInfo) {
        const WiFiDeviceInfo info = *prompt.wifiInfo;
        std::optional<QString> given = code;
        connected = co_await connectPhone(info, given, prompt.viaUSB);
    }
    if (!alive)
        co_return false;

    // Only this attempt's success closes the sheet: an earlier phone still shown must not hide a
    // wrong code.
    if (connected) {
        m_pairingPrompt.reset();
        emit pairingPromptChanged();
        updateProperty(this, m_pairingError, QString(), &PhoneSession::pairingErrorChanged);
        co_return true;
    }
    QString text = m_connectError;
    if (text.isEmpty())
        text = m_adbError;
    if (text.isEmpty())
        text = localized("配对失败，请重试");
    updateProperty(this, m_pairingError, text, &PhoneSession::pairingErrorChanged);
    co_return false;
}

void PhoneSession::cancelPairing()
{
    m_pairingPrompt.reset();
    emit pairingPromptChanged();
    updateProperty(this, m_pairingError, QString(), &PhoneSession::pairingErrorChanged);
}

void PhoneSession::disconnect()
{
    if (!m_device)
        return;
    m_transport.disconnect();
    removeAdbForward();
    updateProperty(this, m_device, std::optional<DeviceInfo>(), &PhoneSession::deviceChanged);
    updateProperty(this, m_connectedViaUSB, false, &PhoneSession::connectedViaUSBChanged);
}

void PhoneSession::declareConnectionLost()
{
    const bool overCable = m_transport.connectionKind() == WiFiTransport::ConnectionKind::adbTunnel;
    // The address is no longer a phone of ours: nothing queued may spend a watchdog on it.
    m_transport.disconnect();
    updateProperty(this, m_device, std::optional<DeviceInfo>(), &PhoneSession::deviceChanged);
    updateProperty(this, m_connectedViaUSB, false, &PhoneSession::connectedViaUSBChanged);
    if (overCable)
        emit tunnelLost(localized("数据线通道已断开：请确认手机端 Zorvane 仍在前台运行，然后重新连接。"));
    else
        updateProperty(this, m_connectError,
                       localized("WiFi 连接已断开（手机可能锁屏或退出了 Zorvane），请重新从菜单连接"),
                       &PhoneSession::connectErrorChanged);
}

void PhoneSession::noteFreeSpace(qint64 free)
{
    if (!m_device || m_device->storageFree == free)
        return;
    DeviceInfo refreshed = *m_device;
    refreshed.storageFree = free;
    updateProperty(this, m_device, std::optional<DeviceInfo>(refreshed), &PhoneSession::deviceChanged);
}

QCoro::Task<bool> PhoneSession::connectByAddress(QString host, int port, std::optional<QString> pairingCode)
{
    WiFiDeviceInfo info = RememberedPhones::entry(host, port);
    const auto listed = std::find_if(m_addressedPhones.cbegin(), m_addressedPhones.cend(),
                                     [&](const WiFiDeviceInfo& phone) { return phone.id == info.id; });
    const bool wasListed = listed != m_addressedPhones.cend();
    if (wasListed) {
        info = *listed;
    } else {
        QList<WiFiDeviceInfo> phones = m_addressedPhones;
        phones.prepend(info);
        setAddressedPhones(phones);
    }
    const QPointer<PhoneSession> alive(this);
    const bool connected = co_await connectPhone(info, pairingCode, false);
    // An address that never answered is not offered again (one that asked for a code did answer).
    const bool answered =
        connected || (m_pairingPrompt && m_pairingPrompt->wifiInfo && m_pairingPrompt->wifiInfo->id == info.id);
    if (alive && !wasListed && !answered) {
        QList<WiFiDeviceInfo> phones = m_addressedPhones;
        if (phones.removeIf([&](const WiFiDeviceInfo& phone) { return phone.id == info.id; }) > 0)
            setAddressedPhones(phones);
    }
    co_return connected;
}

void PhoneSession::forgetPhone(const QString& id)
{
    RememberedPhones::forget(id);
    QList<WiFiDeviceInfo> phones = m_addressedPhones;
    if (phones.removeIf([&](const WiFiDeviceInfo& phone) { return phone.id == id; }) > 0)
        setAddressedPhones(phones);
}

// Phones: the phone session does the connecting; a phone just connected starts the right pane
// over at its root.
#include "macviewmodel.h"

#include "transport/phoneaddress.h"

#include <QPointer>

// Relays each PhoneSession signal to the view model's own change signal, so the views watch
// MacViewModel while the session holds the state; every call adds another set of connections,
// since none is made unique.
void MacViewModel::listenToSession()
{
    PhoneSession* session = &m_session;
    QObject::connect(session, &PhoneSession::deviceChanged, this, &MacViewModel::deviceChanged);
    QObject::connect(session, &PhoneSession::connectedViaUSBChanged, this, &MacViewModel::connectedViaUSBChanged);
    QObject::connect(session, &PhoneSession::isConnectingChanged, this, &MacViewModel::isConnectingWiFiChanged);
    QObject::connect(session, &PhoneSession::connectErrorChanged, this, &MacViewModel::wifiErrorMessageChanged);
    QObject::connect(session, &PhoneSession::browseErrorChanged, this, &MacViewModel::wifiBrowseErrorChanged);
    // All three list models are refilled from the one phone list of the session before a single
    // wifiDevicesChanged, so no view reads a half-updated set.
    QObject::connect(session, &PhoneSession::phonesChanged, this, [this] {
        for (PhoneListModel* phones : {&m_networkPhones, &m_cablePhones, &m_addressedPhones})
            phones->setPhones(m_session.phones());
        emit wifiDevicesChanged();
    });
    QObject::connect(session, &PhoneSession::pairingPromptChanged, this, &MacViewModel::pairingPromptChanged);
    QObject::connect(session, &PhoneSession::pairingErrorChanged, this, &MacViewModel::pairingErrorChanged);
    // The device model is updated before the signal, so a handler that reads it already sees the
    // new list.
    QObject::connect(session, &PhoneSession::adbDevicesChanged, this, [this] {
        m_adbDevices.setDevices(m_session.adbDevices());
        emit adbDevicesChanged();
    });
    QObject::connect(session, &PhoneSession::adbErrorChanged, this, &MacViewModel::adbErrorMessageChanged);
    QObject::connect(session, &PhoneSession::adbUnavailableReasonChanged, this,
                     &MacViewModel::adbUnavailableReasonChanged);
    // A lost tunnel has no view model signal of its own; its text becomes the phone browser's
    // error, which the right pane shows.
    QObject::connect(session, &PhoneSession::tunnelLost, this,
                     [this](const QString& text) { m_phoneBrowser.setError(text); });
    // The phones remembered from before are listed from the start.
    for (PhoneListModel* phones : {&m_networkPhones, &m_cablePhones, &m_addressedPhones})
        phones->setPhones(m_session.phones());
}

void MacViewModel::startWiFiBrowsing()
{
    m_session.startBrowsing();
}

// Turns the transport's connection kind into the fixed string the views compare against; a value
// outside the three cases gives an empty string.
QString MacViewModel::connectionKindText() const
{
    switch (m_session.transport().connectionKind()) {
    case WiFiTransport::ConnectionKind::wifi:
        return QStringLiteral("wifi");
    case WiFiTransport::ConnectionKind::usbBridge:
        return QStringLiteral("usbBridge");
    case WiFiTransport::ConnectionKind::adbTunnel:
        return QStringLiteral("adbTunnel");
    }
    return {};
}

// Adopting is synchronous; only resetting the right pane to the adopted phone's root is awaited.
QCoro::Task<void> MacViewModel::adoptConnection(DeviceInfo device, bool viaUSB)
{
    m_session.adopt(device, viaUSB);
    co_await showNewPhone();
}

QCoro::Task<bool> MacViewModel::showNewPhoneIf(QCoro::Task<bool> connecting)
{
    // The pointer goes null if this view model is destroyed while the connection is awaited, so
    // the right pane is only reset on a live object; for example, a connection that succeeds after
    // the window has closed still returns true but touches nothing here.
    const QPointer<MacViewModel> alive(this);
    const bool connected = co_await connecting;
    if (connected && alive)
        co_await showNewPhone();
    // The session's result is passed on unchanged, so a failed connect reaches the caller as false
    // and the pane is left as it was.
    co_return connected;
}

QCoro::Task<bool> MacViewModel::connectWiFiDevice(WiFiDeviceInfo info, std::optional<QString> pairingCode, bool viaUSB)
{
    // Each connect entry point hands the session's task to showNewPhoneIf, so a successful connect
    // always starts the right pane at the new phone's root.
    return showNewPhoneIf(m_session.connectPhone(std::move(info), std::move(pairingCode), viaUSB));
}

QCoro::Task<bool> MacViewModel::connectByAddress(QString host, int port, std::optional<QString> pairingCode)
{
    return showNewPhoneIf(m_session.connectByAddress(std::move(host), port, std::move(pairingCode)));
}

QCoro::Task<bool> MacViewModel::connectAndroidDevice(AdbBridge::Device device, std::optional<QString> pairingCode)
{
    return showNewPhoneIf(m_session.connectAndroidDevice(std::move(device), std::move(pairingCode)));
}

QCoro::Task<bool> MacViewModel::submitPairingCode(QString code)
{
    return showNewPhoneIf(m_session.submitPairingCode(std::move(code)));
}

void MacViewModel::cancelPairing()
{
    m_session.cancelPairing();
}

void MacViewModel::disconnectWiFi()
{
    // With no device there is nothing to disconnect and the browser keeps its state; otherwise the
    // listing is cleared after disconnecting so no stale folder stays on screen.
    if (!m_session.device())
        return;
    m_session.disconnect();
    m_phoneBrowser.clear();
}

void MacViewModel::forgetPhone(const QString& id)
{
    m_session.forgetPhone(id);
}

void MacViewModel::startAdbWatching()
{
    m_session.startAdbWatching();
}

QCoro::Task<bool> MacViewModel::healAdbTunnel(bool force)
{
    return m_session.healAdbTunnel(force);
}

QCoro::QmlTask MacViewModel::connectPhone(const QString& id, bool viaUSB)
{
    // The id is looked up in the session's current phone list; an id not there gives the
    // notConnected task instead of a connection attempt.
    for (const WiFiDeviceInfo& info : m_session.phones()) {
        if (info.id == id)
            return connectWiFiDevice(info, std::nullopt, viaUSB);
    }
    return notConnected();
}

QCoro::QmlTask MacViewModel::connectAdbDevice(const QString& serial)
{
    // The serial must match a device the session currently lists; otherwise nothing is attempted.
    for (const AdbBridge::Device& device : m_session.adbDevices()) {
        if (device.serial == serial)
            return connectAndroidDevice(device, std::nullopt);
    }
    return notConnected();
}

QCoro::QmlTask MacViewModel::sendPairingCode(const QString& code)
{
    return submitPairingCode(code);
}

// The result only says whether the text parsed as HOST:PORT; the connection is started but not
// awaited, so true means begun, not connected.
bool MacViewModel::connectAddress(const QString& text)
{
    const std::optional<PhoneAddress> address = PhoneAddress::parse(text);
    if (!address)
        return false;
    connectByAddress(address->host, address->port, std::nullopt);
    return true;
}

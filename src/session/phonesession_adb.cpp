// Android phones on a USB cable: the adb poll, connecting through a port forward, and keeping the
// tunnel alive.
#include "phonesession.h"

#include "common/languagemanager.h"
#include "common/offthread.h"
#include "common/zorvaneerror.h"
#include "transport/transporterror.h"

#include <QCoroFuture>
#include <QPointer>

#include <algorithm>

// An empty model falls back to the serial, so a device with neither shows an empty name.
QString PhoneSession::shownName(const AdbBridge::Device& device)
{
    return device.model.isEmpty() ? device.serial : device.model;
}

void PhoneSession::startAdbWatching()
{
    // A second call while the poll timer exists does nothing, so one session never runs two poll
    // timers.
    if (m_adbPollTimer)
        return;
    // In a sandbox adb cannot be run at all: only the reason is published, and neither the pool
    // nor the timer is made.
    if (AdbBridge::isSandboxed()) {
        updateProperty(this, m_adbUnavailableReason,
                       AdbBridge::AdbError(AdbBridge::AdbError::Kind::sandboxed).description(),
                       &PhoneSession::adbUnavailableReasonChanged);
        return;
    }
    // The pool is made once and kept when polling stops, so a later call reuses it.
    if (!m_adbPool) {
        m_adbPool = std::make_unique<QThreadPool>();
        // Runs queue behind one another in the bridge; more threads only wait there.
        m_adbPool->setMaxThreadCount(4);
    }
    // The first poll starts now rather than after one interval, but it finishes later, so the
    // check below only sees a reason set before this call.
    refreshAdbDevices();
    if (!m_adbUnavailableReason.isEmpty())
        return;
    // Each tick starts a poll, and that poll is dropped while the previous one is still waiting on
    // adb.
    m_adbPollTimer = std::make_unique<QTimer>();
    m_adbPollTimer->setInterval(m_transport.timings().adbPoll);
    QObject::connect(m_adbPollTimer.get(), &QTimer::timeout, this, &PhoneSession::refreshAdbDevices);
    m_adbPollTimer->start();
}

void PhoneSession::refreshAdbDevices()
{
    // Once adb is known to be unavailable, no poll starts even if a tick still arrives.
    if (!m_adbUnavailableReason.isEmpty())
        return;
    // A poll still waiting for a slow adb is not joined by another: they would only pile up
    // behind the tool, one more every interval.
    if (m_adbPollRunning)
        return;
    // Stays set until the run's outcome comes back on this thread, so a poll that hangs holds back
    // every later one.
    m_adbPollRunning = true;
    // The tick counts polls started: at 1 and 2 only the device list is read, at 3 the forward is
    // checked too, and again at 6, 9 and so on.
    ++m_adbHealthTick;
    const bool check = m_adbHealthTick % 3 == 0;
    // The forward and bridge are copied before the hop, so the worker never reads members this
    // thread may change meanwhile.
    const std::optional<QPair<QString, quint16>> forward = m_adbForward;
    AdbBridge* bridge = m_adbBridge;
    struct PollResult
    {
        QList<AdbBridge::Device> devices;
        // Healthy by default, so a poll that skips the check, or has no forward to check, never
        // starts a repair.
        bool healthy = true;
    };
    auto polling = startOffThread(
        [bridge, check, forward] {
            PollResult result;
            result.devices = bridge->listDevices();
            if (check && forward)
                result.healthy = bridge->hasForward(forward->first, forward->second);
            return result;
        },
        m_adbPool.get());
    // The continuation holds the session only through a QPointer: if the session is destroyed
    // while adb runs, the result is dropped untouched.
    [](QPointer<PhoneSession> self, auto polling) -> QCoro::Task<void> {
        auto outcome = co_await polling;
        if (!self)
            co_return;
        // Cleared before either outcome is applied, so the next tick can poll again whether this
        // one failed or not.
        self->m_adbPollRunning = false;
        if (outcome.failure) {
            self->applyAdbPollFailure(outcome.failure);
            co_return;
        }
        self->applyAdbPoll(outcome.value->devices, outcome.value->healthy);
    }(QPointer<PhoneSession>(this), std::move(polling));
}

void PhoneSession::applyAdbPoll(const QList<AdbBridge::Device>& devices, bool forwardHealthy)
{
    // The signal fires only when the list differs, so repeated identical polls emit nothing.
    if (m_adbDevices != devices) {
        m_adbDevices = devices;
        emit adbDevicesChanged();
    }
    // An empty list keeps whatever the last problem was.
    if (!devices.isEmpty()) {
        // Any unauthorized device sets its text. A non-empty list with none clears adbError, even
        // an error left by a failed connection attempt.
        const bool unauthorized = std::any_of(devices.cbegin(), devices.cend(), [](const AdbBridge::Device& d) {
            return d.state == AdbBridge::DeviceState::unauthorized;
        });
        updateProperty(this, m_adbError,
                       unauthorized ? AdbBridge::AdbError(AdbBridge::AdbError::Kind::unauthorized).description()
                                    : QString(),
                       &PhoneSession::adbErrorChanged);
    }
    // healAdbTunnel(false) first asks adb whether the forward exists before it makes a new one.
    if (!forwardHealthy)
        healAdbTunnel(false);
}

void PhoneSession::applyAdbPollFailure(const std::exception_ptr& failure)
{
    // Rethrowing recovers the exception's type, so adb's own errors can be told apart by kind.
    try {
        std::rethrow_exception(failure);
    } catch (const AdbBridge::AdbError& error) {
        const auto kind = error.kind();
        // A sandbox or a missing adb binary lasts for the session: destroying the timer ends
        // polling. Other adb errors leave it running, so the next tick tries again.
        if (kind == AdbBridge::AdbError::Kind::sandboxed || kind == AdbBridge::AdbError::Kind::binaryNotFound) {
            updateProperty(this, m_adbUnavailableReason, error.description(),
                           &PhoneSession::adbUnavailableReasonChanged);
            m_adbPollTimer.reset();
        }
        updateProperty(this, m_adbError, error.description(), &PhoneSession::adbErrorChanged);
    } catch (const std::exception& error) {
        updateProperty(this, m_adbError, errorDescription(error), &PhoneSession::adbErrorChanged);
    }
}

void PhoneSession::removeAdbForward()
{
    // The record is cleared before the removal runs, so the health check stops watching this
    // forward whatever the removal does.
    if (!m_adbForward)
        return;
    const QPair<QString, quint16> forward = *m_adbForward;
    m_adbForward.reset();
    m_adbBridge->removeForward(forward.first, forward.second);
}

QCoro::Task<bool> PhoneSession::connectAndroidDevice(AdbBridge::Device device, std::optional<QString> pairingCode)
{
    // A device that is not ready fails at once and leaves the current connection alone. An
    // unauthorized one gets the bridge's text; any other state puts its raw name inside a
    // localized text.
    if (device.state != AdbBridge::DeviceState::ready) {
        const QString text = device.state == AdbBridge::DeviceState::unauthorized
                                 ? AdbBridge::AdbError(AdbBridge::AdbError::Kind::unauthorized).description()
                                 : localized("安卓设备不可用（") + AdbBridge::rawValue(device.state)
                                       + localized("），请重新插拔数据线后重试。");
        updateProperty(this, m_adbError, text, &PhoneSession::adbErrorChanged);
        co_return false;
    }
    // Checked after each await, because the session may be destroyed while adb or the transport is
    // awaited.
    const QPointer<PhoneSession> alive(this);
    updateProperty(this, m_isConnecting, true, &PhoneSession::isConnectingChanged);
    updateProperty(this, m_adbError, QString(), &PhoneSession::adbErrorChanged);
    // A current connection is dropped and its forward removed before a new forward is made.
    if (m_device) {
        m_transport.disconnect();
        removeAdbForward();
    }

    std::optional<DeviceInfo> connected;
    std::optional<QString> failure;
    bool pairingDemanded = false;
    try {
        AdbBridge* bridge = m_adbBridge;
        const QString serial = device.serial;
        // No local port is asked for; the port the bridge returns becomes the local end of the
        // tunnel.
        auto creating = startOffThread(
            [bridge, serial] { return bridge->createForward(serial, AdbBridge::phoneAppPort, std::nullopt); },
            m_adbPool ? m_adbPool.get() : nullptr);
        const quint16 port = resultOf(co_await creating);
        if (!alive)
            co_return false;
        // Recorded before the transport connects, so it stays recorded even when the connection
        // then fails.
        m_adbForward = qMakePair(device.serial, port);
        const QString host = AdbBridge::tunnelHost();
        // The ID prefixes the serial: serial R5CT1 gives adb:R5CT1.
        const QString deviceID = QStringLiteral("adb:") + device.serial;
        const QString model = shownName(device);
        connected = co_await m_transport.connect(host, int(port), deviceID, model, pairingCode);
    } catch (const std::exception& error) {
        // Pairing is told apart from other failures by the transport's own check, not by the error
        // text.
        pairingDemanded = TransportError::isPairingRequired(error);
        failure = errorDescription(error);
    }
    if (!alive)
        co_return false;

    if (connected) {
        adopt(*connected, true);
    } else if (pairingDemanded) {
        // The prompt carries the serial and viaUSB, with no WiFi info, as the connection to try
        // again with the code.
        PairingPrompt prompt;
        prompt.deviceName = shownName(device);
        prompt.viaUSB = true;
        prompt.androidSerial = device.serial;
        askForPairingCode(prompt);
    } else {
        // The forward made for this attempt stays recorded; the health check goes on looking at it.
        updateProperty(this, m_connectedViaUSB, false, &PhoneSession::connectedViaUSBChanged);
        updateProperty(this, m_adbError, *failure, &PhoneSession::adbErrorChanged);
    }
    updateProperty(this, m_isConnecting, false, &PhoneSession::isConnectingChanged);
    co_return connected.has_value();
}

QCoro::Task<bool> PhoneSession::healAdbTunnel(bool force)
{
    // A missing forward or a repair already under way ends the call here; the flag is set only
    // after every check passes.
    if (!m_adbForward || m_isHealingTunnel)
        co_return false;
    // Only a connection that runs through the tunnel is repaired: re-pointing a phone reached
    // over WiFi (or one being connected) at a cable's forward would send its files to another
    // phone. A forward left by a failed attempt is only watched.
    if (!m_device || m_isConnecting || m_transport.connectionKind() != WiFiTransport::ConnectionKind::adbTunnel)
        co_return false;
    m_isHealingTunnel = true;
    const QPointer<PhoneSession> alive(this);
    // Copied because m_adbForward is replaced below.
    const QString serial = m_adbForward->first;
    const quint16 recordedPort = m_adbForward->second;
    AdbBridge* bridge = m_adbBridge;
    QThreadPool* pool = m_adbPool ? m_adbPool.get() : nullptr;

    // Without force, a forward still present on the recorded port counts as healthy and nothing is
    // remade; with force it is always recreated.
    if (!force) {
        auto checking =
            startOffThread([bridge, serial, recordedPort] { return bridge->hasForward(serial, recordedPort); }, pool);
        const bool present = resultOf(co_await checking);
        if (!alive)
            co_return false;
        if (present) {
            m_isHealingTunnel = false;
            co_return true;
        }
    }

    std::optional<QString> failure;
    try {
        auto creating = startOffThread(
            [bridge, serial, recordedPort] {
                // The recorded port is asked for as the local end; the port returned, whatever it
                // is, becomes the recorded forward and the transport's endpoint.
                return bridge->createForward(serial, AdbBridge::phoneAppPort, recordedPort);
            },
            pool);
        const quint16 port = resultOf(co_await creating);
        if (!alive)
            co_return false;
        m_adbForward = qMakePair(serial, port);
        // The ping proves the phone answers through the new forward. If it fails, the new forward
        // stays recorded and the reason lands in adbError.
        m_transport.switchEndpoint(AdbBridge::tunnelHost(), int(port));
        co_await m_transport.ping();
    } catch (const std::exception& error) {
        failure = errorDescription(error);
    }
    if (!alive)
        co_return false;
    m_isHealingTunnel = false;
    if (failure) {
        updateProperty(this, m_adbError, *failure, &PhoneSession::adbErrorChanged);
        co_return false;
    }
    // Success also marks the connection as via USB again.
    updateProperty(this, m_connectedViaUSB, true, &PhoneSession::connectedViaUSBChanged);
    updateProperty(this, m_adbError, QString(), &PhoneSession::adbErrorChanged);
    co_return true;
}

/*
 * Binds a TransferManager to the session's transport and connection state, and builds
 * TransferRequests whose phone callback reads the session's current device, so there is no phone
 * while none is connected. Free space the manager sees is passed on to the session. Every lambda
 * captures the session by reference, so the session has to outlive this object.
 */
#include "sessiontransfers.h"

#include "session/phonesession.h"

SessionTransfers::SessionTransfers(PhoneSession& session)
    : m_manager(session.transport())
    , m_requests(m_manager, [&session]() -> std::optional<TransferRequests::Phone> {
        const std::optional<DeviceInfo>& device = session.device();
        if (!device)
            return std::nullopt;
        return TransferRequests::Phone{device->id, device->name};
    })
{
    TransferManager::ConnectionHooks hooks;
    hooks.isConnected = [&session] { return session.device().has_value(); };
    hooks.hasCableTunnel = [&session] { return session.adbForward().has_value(); };
    hooks.healCableTunnel = [&session](bool force) { return session.healAdbTunnel(force); };
    hooks.declareLost = [&session] { session.declareConnectionLost(); };
    m_manager.setConnectionHooks(std::move(hooks));
    QObject::connect(&m_manager, &TransferManager::phoneFreeSpaceSeen, &session, &PhoneSession::noteFreeSpace);
}

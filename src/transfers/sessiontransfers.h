#pragma once

#include "transfers/transfermanager.h"
#include "transfers/transferrequests.h"

class PhoneSession;

// The transfers over one phone session: a manager bound to the session's connection (its tunnel
// repaired, its loss declared, each task kept to the phone it was asked for) and the requests
// that start transfers for the phone connected now. The window and the command line each own one.
class SessionTransfers
{
public:
    explicit SessionTransfers(PhoneSession& session);

    TransferManager& manager() { return m_manager; }
    TransferRequests& requests() { return m_requests; }

private:
    TransferManager m_manager;
    TransferRequests m_requests;
};

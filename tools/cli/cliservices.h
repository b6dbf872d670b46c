#pragma once

#include "session/phonesession.h"
#include "transfers/sessiontransfers.h"

// The engine's services one run of the command line works with: the phone session and the
// transfers over it.
struct CliServices
{
    PhoneSession session;
    SessionTransfers transfers{session};
};

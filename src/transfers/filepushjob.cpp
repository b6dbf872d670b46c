/*
 * Sends one file of this computer to the phone, one awaited step at a time: room is asked for,
 * then the upload, then the check of what the phone stored against what went out. The outcome of
 * that check is reported under the file's name.
 */
#include "filepushjob.h"

#include "transfers/spacecheck.h"
#include "transfers/transfermanager.h"
#include "transfers/transferverification.h"
#include "transport/wifitransport.h"

FilePushJob::FilePushJob(TransferJobContext context, QString localPath, QString target, qint64 size, QString name)
    : m_context(std::move(context))
    , m_localPath(std::move(localPath))
    , m_target(std::move(target))
    , m_size(size)
    , m_name(std::move(name))
{ }

QCoro::Task<void> FilePushJob::run(ProgressCallback progress)
{
    WiFiTransport& transport = m_context.transport;
    auto asking = SpaceCheck::requireOnPhone(transport, m_size, m_name, m_context.phoneFreeSpaceSeen);
    co_await asking;
    // Asked again after each wait, since the transfer may have been stopped while it ran.
    m_context.manager.requireGoesOn();
    auto pushing = transport.pushFile(m_localPath, m_target, progress);
    const WiFiTransport::SentFile sent = co_await pushing;
    m_context.manager.requireGoesOn();
    auto checking = TransferVerification::verifyFile(transport, sent, m_target);
    const VerifyOutcome outcome = co_await checking;
    m_context.reportCheck(outcome, m_name);
}

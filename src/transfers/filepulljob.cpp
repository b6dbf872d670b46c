#include "filepulljob.h"

#include "common/filedigest.h"
#include "common/texttemplate.h"
#include "common/visibletext.h"
#include "common/zorvaneerror.h"
#include "transfers/phonetreepaths.h"
#include "transfers/spacecheck.h"
#include "transfers/transfermanager.h"
#include "transfers/transferverification.h"
#include "transport/partfile.h"
#include "transport/wifitransport.h"

#include <QFileInfo>

#include <optional>

namespace {

// The phone's digest of a file being pulled; once it is known to offer none, ours is not made
// either.
QCoro::Task<TransferVerification::PhoneFile> askPhoneDigest(WiFiTransport& transport, QString remotePath,
                                                            FileDigest::Stream& ours)
{
    auto asking = TransferVerification::askPhoneFile(transport, remotePath);
    const TransferVerification::PhoneFile answer = co_await asking;
    if (!answer.digest && !answer.requestError)
        ours.stop();
    co_return answer;
}

} // namespace

FilePullJob::FilePullJob(TransferJobContext context, QString remotePath, QString name, qint64 size, QString target)
    : m_context(std::move(context))
    , m_remotePath(std::move(remotePath))
    , m_name(std::move(name))
    , m_size(size)
    , m_target(std::move(target))
{ }

QCoro::Task<void> FilePullJob::run(ProgressCallback progress)
{
    WiFiTransport& transport = m_context.transport;
    // The name came from the phone: it must not lead out of the chosen folder.
    PhoneTreePaths::requireSafeName(m_name);
    SpaceCheck::requireOnComputer(m_size, m_name, QFileInfo(m_target).absolutePath());
    // Once the phone has agreed to send the file it is asked for its digest as well, so it
    // hashes while the file travels; ours is made from the bytes as they are written. A pull
    // leaves the phone's file as it was.
    FileDigest::Stream written;
    std::optional<QCoro::Task<TransferVerification::PhoneFile>> asking;
    WiFiTransport::PullWatch watch;
    watch.written = &written;
    // Held under its temporary name until its digest is known to be the phone's.
    watch.placement = WiFiTransport::PullWatch::Placement::hold;
    watch.accepted = [&] {
        if (!asking)
            asking.emplace(askPhoneDigest(transport, m_remotePath, written));
    };
    std::exception_ptr failure;
    std::unique_ptr<PartFile> held;
    try {
        const std::optional<qint64> expected = m_size;
        auto pulling = transport.pullFile(m_remotePath, m_target, expected, progress, watch);
        held = co_await pulling;
    } catch (...) {
        failure = std::current_exception();
    }
    TransferVerification::PhoneFile phone;
    if (asking) {
        auto& pending = *asking;
        phone = co_await pending;
    }
    if (failure)
        std::rethrow_exception(failure);
    m_context.manager.requireGoesOn();
    // A phone busy with the download may have turned the question away (or let it wait too
    // long): asked again now that it is free, before anything is blamed on the file.
    if (phone.requestError) {
        auto again = askPhoneDigest(transport, m_remotePath, written);
        phone = co_await again;
        m_context.manager.requireGoesOn();
    }
    const VerifyOutcome outcome = TransferVerification::compareFile(written.finish(), phone);
    settle(m_context, std::move(held), outcome, m_name);
}

void FilePullJob::settle(TransferJobContext& context, std::unique_ptr<PartFile> held, const VerifyOutcome& outcome,
                         const QString& name)
{
    context.manager.requireGoesOn();
    // Placed once checked, or when the phone offers no digest to check with (as ever, reported
    // unchecked); an unconfirmed file never replaces one the user has.
    const bool hadFile = held && QFileInfo::exists(held->target());
    const bool unconfirmed = outcome.kind == VerifyOutcome::Kind::mismatch
                             || (outcome.kind == VerifyOutcome::Kind::requestFailed && hadFile);
    if (held && !unconfirmed)
        held->place();
    held.reset();
    context.reportCheck(outcome, name);
    if (!unconfirmed)
        return;
    const char* text = hadFile ? "「%@」未能确认与手机上的相同，电脑上原来的版本保持不变"
                               : "「%@」未能确认与手机上的相同，没有保存到电脑上";
    throw CheckFailedError(localizedFormat(text, {visibleText(name)}));
}

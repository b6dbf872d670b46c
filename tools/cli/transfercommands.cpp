// push and pull: the window's transfers without the window. Each command checks the folders
// involved, asks the engine for a transfer of each item as a drop or a pull button would, and
// waits for the queue; the "[VERIFY] " lines come from the engine itself.
#include "clicommand.h"

#include "clioutput.h"
#include "common/interruptwatch.h"
#include "progressline.h"
#include "queuewait.h"
#include "remotelookup.h"
#include "transferreport.h"

#include "cliservices.h"
#include "common/localpath.h"
#include "common/languagemanager.h"
#include "common/texttemplate.h"

#include <QDir>
#include <QFileInfo>

using namespace RemoteLookup;

QCoro::Task<ExitStatus> CliCommand::runPush(CliServices& services)
{
    const QString target = cabinPath(m_to.value_or(QStringLiteral("/")));
    // The folder is listed first: one that is not there fails the run before anything is sent.
    auto listing = listFolder(services.session.transport(), target);
    if (!co_await listing)
        co_return ExitStatus::failed;
    TransferManager& transfers = services.transfers.manager();
    TransferReport report(*transfers.tasks());
    ProgressLine progress(*transfers.tasks());
    InterruptWatch interrupt;
    cancelOnInterrupt(interrupt, transfers);
    ExitStatus status = ExitStatus::done;
    for (const QString& typed : std::as_const(m_operands)) {
        // "photos/" as a shell completes it names the folder photos.
        const QString path = normalizedLocalPath(typed);
        // Named by the user, so pushed whatever its name: only inside a folder are hidden items
        // left out, as the window leaves them out.
        const QFileInfo info(path);
        if (!info.isFile() && !info.isDir()) {
            printError(info.exists() ? localizedFormat("%@：不是普通文件或文件夹，无法推送", {typed})
                                     : localizedFormat("%@：本机没有这一项", {typed}));
            status = ExitStatus::failed;
            continue;
        }
        services.transfers.requests().push(path, target, existingTarget());
    }
    co_await untilQueueIdle(transfers);
    progress.finish();
    if (interrupt.wasInterrupted())
        status = worse(status, ExitStatus::failed);
    co_return worse(status, report.print());
}

QCoro::Task<ExitStatus> CliCommand::runPull(CliServices& services)
{
    const QString into = QDir(m_to.value_or(QDir::currentPath())).absolutePath();
    if (!QFileInfo(into).isDir()) {
        printError(localizedFormat("%@：不是本机文件夹", {into}));
        co_return ExitStatus::failed;
    }
    TransferManager& transfers = services.transfers.manager();
    TransferReport report(*transfers.tasks());
    ProgressLine progress(*transfers.tasks());
    InterruptWatch interrupt;
    cancelOnInterrupt(interrupt, transfers);
    ExitStatus status = ExitStatus::done;
    for (const QString& typed : std::as_const(m_operands)) {
        const QString path = cabinPath(typed);
        const std::optional<TransferEntry> entry = co_await findEntry(services.session.transport(), path);
        if (interrupt.wasInterrupted())
            break;
        if (!entry) {
            status = ExitStatus::failed;
            continue;
        }
        services.transfers.requests().pull(*entry, into, existingTarget());
    }
    co_await untilQueueIdle(transfers);
    progress.finish();
    if (interrupt.wasInterrupted())
        status = worse(status, ExitStatus::failed);
    co_return worse(status, report.print());
}

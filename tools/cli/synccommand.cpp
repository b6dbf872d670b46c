// sync: one folder's two sides made the same, sending only the files that differ, as the window's
// sync does; or, with --dry-run, what that would send and remove, changing nothing.
#include "clicommand.h"

#include "clioutput.h"
#include "common/interruptwatch.h"
#include "progressline.h"
#include "queuewait.h"
#include "remotelookup.h"
#include "transferreport.h"

#include "cliservices.h"
#include "common/localpath.h"
#include "common/bytecountformat.h"
#include "common/languagemanager.h"
#include "common/texttemplate.h"
#include "common/zorvaneerror.h"
#include "transfers/syncjob.h"
#include "transport/remotepath.h"

#include <QDir>
#include <QFileInfo>

using namespace RemoteLookup;
using FolderSync::Direction;

namespace {

// The ordinary transfer to use when the phone cannot compare.
QString fullTransferHint(Direction direction, const QString& local, const QString& remote)
{
    // Toward the phone, the hint pushes the local folder into the remote folder's parent; toward
    // the computer, it pulls the remote folder into the local folder's parent. Either way, the
    // folder lands where sync would have put it.
    if (direction == Direction::toPhone)
        return localizedFormat("可改用完整推送：zorvane-cli push %@ --to %@", {local, RemotePath::parentOf(remote)});
    return localizedFormat("可改用完整拉取：zorvane-cli pull %@ --to %@", {remote, QFileInfo(local).absolutePath()});
}

void printPaths(const QStringList& paths)
{
    for (const QString& path : paths)
        printOut(QStringLiteral("  ") + path);
}

// Lists the files to send and counts those already the same. Extras are worded by direction and by
// whether --delete would remove them; without --delete they are kept.
void printDryRun(Direction direction, const SyncJob::Comparison& found, bool removing)
{
    const FolderSync::Comparison& comparison = found.comparison;
    printOut(localizedFormat("将发送 %ld 个文件（%@）：",
                             {qlonglong(comparison.toSend.size()), formatByteCount(found.bytesToSend)}));
    printPaths(comparison.toSend);
    printOut(localizedFormat("已相同 %ld 个文件（%@），不再发送",
                             {qlonglong(comparison.same), formatByteCount(found.bytesSame)}));
    if (!comparison.extras.isEmpty()) {
        const qlonglong count = comparison.extras.size();
        const bool toPhone = direction == Direction::toPhone;
        if (removing)
            printOut(toPhone ? localizedFormat("将删除手机端多出的 %ld 个（校验通过后）：", {count})
                             : localizedFormat("将删除电脑端多出的 %ld 个（校验通过后）：", {count}));
        else
            printOut(toPhone ? localizedFormat("手机端多出 %ld 个（不删除；加 --delete 才删除）：", {count})
                             : localizedFormat("电脑端多出 %ld 个（不删除；加 --delete 才删除）：", {count}));
        printPaths(comparison.extras);
    }
    printOut(localized("演练：两边都没有改动"));
}

} // namespace

// The first operand is the local folder and the second the cabin folder; the direction comes from
// m_toPhone. A dry run only compares, through the manager's job context. A real run queues one
// sync request, waits for the queue like push and pull, then reports.
QCoro::Task<ExitStatus> CliCommand::runSync(CliServices& services)
{
    const Direction direction = m_toPhone ? Direction::toPhone : Direction::toComputer;
    const QString local = normalizedLocalPath(m_operands[0]);
    const QString remote = cabinPath(m_operands[1]);
    const QFileInfo localInfo(local);
    // Toward the phone the folder must be there; toward this computer it is made if need be.
    if (m_toPhone ? !localInfo.isDir() : (localInfo.exists() && !localInfo.isDir())) {
        printError(localizedFormat("%@：不是本机文件夹", {m_operands[0]}));
        co_return ExitStatus::failed;
    }

    if (m_dryRun) {
        SyncJob::Comparison found;
        // Only compared: nothing is sent, checked or removed.
        TransferJobContext context = services.transfers.manager().jobContext();
        try {
            auto comparing = SyncJob::compare(context, direction, local, remote);
            found = co_await comparing;
        } catch (const std::exception& error) {
            printError(errorDescription(error));
            co_return ExitStatus::failed;
        }
        // Not comparable means the phone offers no hash interface. The run fails and suggests an
        // ordinary transfer.
        if (!found.comparable) {
            printError(localized("手机端未提供哈希接口，无法比较两边的文件"));
            printError(fullTransferHint(direction, local, remote));
            co_return ExitStatus::failed;
        }
        printDryRun(direction, found, m_delete);
        co_return ExitStatus::done;
    }

    TransferManager& transfers = services.transfers.manager();
    TransferReport report(*transfers.tasks());
    ProgressLine progress(*transfers.tasks());
    InterruptWatch interrupt;
    cancelOnInterrupt(interrupt, transfers);
    services.transfers.requests().sync(direction, local, remote, m_delete);
    co_await untilQueueIdle(transfers);
    // The bar is finished before any report line, so the two never share a line.
    progress.finish();
    ExitStatus status = ExitStatus::done;
    const QList<TransferTask*> tasks = transfers.tasks()->tasks();
    if (!tasks.isEmpty()) {
        // Only the first task's summary and follow-up are read.
        const TransferTask* task = tasks.first();
        if (!task->summary().isEmpty())
            printOut(task->name() + QStringLiteral("：") + task->summary());
        status = report.print();
        if (task->followUp() == TransferTask::FollowUp::fullTransfer)
            printError(fullTransferHint(direction, local, remote));
    }
    // An interrupt makes the run at least failed, even if every task reported done.
    if (interrupt.wasInterrupted())
        status = worse(status, ExitStatus::failed);
    co_return status;
}

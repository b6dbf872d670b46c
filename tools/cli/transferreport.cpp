#include "transferreport.h"

#include "clioutput.h"

#include "transfers/tasklistmodel.h"
#include "common/texttemplate.h"

ExitStatus TransferReport::print() const
{
    ExitStatus status = ExitStatus::done;
    for (const TransferTask* task : m_tasks.tasks()) {
        const QString name = task->name();
        const std::optional<VerifyOutcome>& check = task->check();
        if (task->status() == TransferTask::Status::failed) {
            printError(name + QStringLiteral("：") + task->failureMessage());
            // Failed because its check did (the bytes that failed were not kept): a check failure.
            const bool checkFailed = task->failureKind() == ErrorKind::checkFailed || (check && check->failed());
            status = worse(status, checkFailed ? ExitStatus::checkFailed : ExitStatus::failed);
            continue;
        }
        // Left alone as asked (--skip-existing): done, and said.
        if (task->skippedAsExisting()) {
            printError(name + QStringLiteral("：") + task->summary());
            continue;
        }
        if (task->skippedHidden() > 0)
            printError(name + QStringLiteral("：") + task->note());
        // Kept beside an item of its name (--keep-both): where the new one went.
        if (!task->isSync() && !task->summary().isEmpty())
            printError(name + QStringLiteral("：") + task->summary());
        if (!check) {
            // Only a folder with nothing to send ends without a check.
            printError(localizedFormat("%@：文件夹里没有可传送的内容，什么也没有传送", {name}));
            status = worse(status, ExitStatus::failed);
            continue;
        }
        switch (check->kind) {
        case VerifyOutcome::Kind::passed:
        case VerifyOutcome::Kind::nothingToCheck: // an empty folder: made on the other side, nothing to compare
            break;
        case VerifyOutcome::Kind::skipped:
            printError(localizedFormat("%@：已传送；手机不提供 SHA-256 哈希，未能校验", {name}));
            break;
        case VerifyOutcome::Kind::mismatch:
        case VerifyOutcome::Kind::requestFailed:
        case VerifyOutcome::Kind::localUnreadable:
            printError(localizedFormat("%@：已传送，但 SHA-256 校验未通过或无法完成，两边内容可能不一致", {name}));
            status = worse(status, ExitStatus::checkFailed);
            break;
        }
    }
    return status;
}

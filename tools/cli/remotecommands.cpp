// ls, mkdir, rm, mv, cp and rename: the right pane's operations without the window. Each command
// finds the entries it names in the phone's listings and hands them to the engine's remote
// operations; the outcome's failures are printed and make the run a failure.
#include "clicommand.h"

#include "clioutput.h"
#include "remotelookup.h"

#include "app/macviewmodel.h"
#include "transfers/remotefileoperations.h"
#include "common/zorvaneerror.h"
#include "common/languagemanager.h"
#include "common/texttemplate.h"
#include "transport/transporterror.h"

namespace {

// The outcome of an operation, printed, decides the exit status.
ExitStatus report(const RemoteFileOperations::Outcome& outcome)
{
    if (outcome.succeeded())
        return ExitStatus::done;
    printError(outcome.text());
    return ExitStatus::failed;
}

} // namespace

using namespace RemoteLookup;

QCoro::Task<ExitStatus> CliCommand::runRemote(MacViewModel& viewModel)
{
    if (m_command == QLatin1String("ls"))
        co_return co_await runList(viewModel);
    if (m_command == QLatin1String("mkdir"))
        co_return co_await runMakeDirectory(viewModel);
    if (m_command == QLatin1String("rm"))
        co_return co_await runRemove(viewModel);
    if (m_command == QLatin1String("rename"))
        co_return co_await runRename(viewModel);
    if (m_command == QLatin1String("push"))
        co_return co_await runPush(viewModel);
    if (m_command == QLatin1String("pull"))
        co_return co_await runPull(viewModel);
    if (m_command == QLatin1String("sync"))
        co_return co_await runSync(viewModel);
    const bool move = m_command == QLatin1String("mv");
    co_return co_await runMoveOrCopy(viewModel, move);
}

QCoro::Task<ExitStatus> CliCommand::runList(MacViewModel& viewModel)
{
    const QString folder = cabinPath(m_operands.value(0));
    if (!co_await openFolder(viewModel, folder))
        co_return ExitStatus::failed;
    for (const TransferEntry& entry : viewModel.remoteItems()->entries()) {
        const QString shownName = entry.isDirectory ? entry.name + QLatin1Char('/') : entry.name;
        printOut(entry.formattedSize() + QLatin1Char('\t') + shownName);
    }
    co_return ExitStatus::done;
}

QCoro::Task<ExitStatus> CliCommand::runMakeDirectory(MacViewModel& viewModel)
{
    const QString path = cabinPath(m_operands.first());
    if (path == QLatin1String("/")) {
        printError(localizedFormat("%@：不能对文件舱根目录操作", {path}));
        co_return ExitStatus::failed;
    }
    RemoteFileOperations operations(viewModel.wifiTransport());
    auto creating = operations.createFolder(parentOf(path), nameOf(path));
    co_return report(co_await creating);
}

QCoro::Task<ExitStatus> CliCommand::runRemove(MacViewModel& viewModel)
{
    // Each path is found in its folder's listing first: the phone says whether it is a folder.
    ExitStatus status = ExitStatus::done;
    QList<TransferEntry> entries;
    for (const QString& typed : m_operands) {
        if (const std::optional<TransferEntry> entry = co_await findEntry(viewModel, cabinPath(typed)))
            entries << *entry;
        else
            status = ExitStatus::failed;
    }
    if (entries.isEmpty())
        co_return status;
    RemoteFileOperations operations(viewModel.wifiTransport());
    auto removing = operations.remove(entries);
    co_return worse(status, report(co_await removing));
}

QCoro::Task<ExitStatus> CliCommand::runMoveOrCopy(MacViewModel& viewModel, bool move)
{
    ExitStatus status = ExitStatus::done;
    QList<TransferEntry> entries;
    for (const QString& typed : m_operands.first(m_operands.size() - 1)) {
        const QString path = cabinPath(typed);
        if (const std::optional<TransferEntry> entry = co_await findEntry(viewModel, path))
            entries << *entry;
        else
            status = ExitStatus::failed;
    }
    if (entries.isEmpty())
        co_return status;
    const QString target = cabinPath(m_operands.last());
    RemoteFileOperations operations(viewModel.wifiTransport());
    auto placing = operations.place(entries, target, move);
    co_return worse(status, report(co_await placing));
}

QCoro::Task<ExitStatus> CliCommand::runRename(MacViewModel& viewModel)
{
    const QString path = cabinPath(m_operands[0]);
    const std::optional<TransferEntry> entry = co_await findEntry(viewModel, path);
    if (!entry)
        co_return ExitStatus::failed;
    RemoteFileOperations operations(viewModel.wifiTransport());
    auto renaming = operations.rename(*entry, m_operands[1]);
    co_return report(co_await renaming);
}

// ls, mkdir, rm, mv, cp and rename: the phone's file operations without the window. Each command
// finds the entries it names in the phone's listings and hands them to the engine's remote
// operations; the outcome's failures are printed and make the run a failure.
#include "clicommand.h"

#include "clioutput.h"
#include "remotelookup.h"

#include "cliservices.h"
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

// Dispatches on the command name. Any name not matched above falls through to place, where only
// "mv" moves and any other name copies.
QCoro::Task<ExitStatus> CliCommand::runRemote(CliServices& services)
{
    if (m_command == QLatin1String("ls"))
        co_return co_await runList(services);
    if (m_command == QLatin1String("mkdir"))
        co_return co_await runMakeDirectory(services);
    if (m_command == QLatin1String("rm"))
        co_return co_await runRemove(services);
    if (m_command == QLatin1String("rename"))
        co_return co_await runRename(services);
    if (m_command == QLatin1String("push"))
        co_return co_await runPush(services);
    if (m_command == QLatin1String("pull"))
        co_return co_await runPull(services);
    if (m_command == QLatin1String("sync"))
        co_return co_await runSync(services);
    const bool move = m_command == QLatin1String("mv");
    co_return co_await runMoveOrCopy(services, move);
}

QCoro::Task<ExitStatus> CliCommand::runList(CliServices& services)
{
    // A missing operand gives an empty string, which cabinPath turns into "/", so a bare ls lists
    // the cabin root.
    const QString folder = cabinPath(m_operands.value(0));
    auto listing = listFolder(services.session.transport(), folder);
    const std::optional<QList<TransferEntry>> entries = co_await listing;
    if (!entries)
        co_return ExitStatus::failed;
    for (const TransferEntry& entry : *entries) {
        // A trailing slash marks folders, since the size column alone does not tell them apart.
        const QString shownName = entry.isDirectory ? entry.name + QLatin1Char('/') : entry.name;
        printOut(entry.formattedSize() + QLatin1Char('\t') + shownName);
    }
    co_return ExitStatus::done;
}

QCoro::Task<ExitStatus> CliCommand::runMakeDirectory(CliServices& services)
{
    // first() expects at least one operand.
    const QString path = cabinPath(m_operands.first());
    // The root has no parent and no name to create it under.
    if (path == QLatin1String("/")) {
        printError(localizedFormat("%@：不能对文件舱根目录操作", {path}));
        co_return ExitStatus::failed;
    }
    RemoteFileOperations operations(services.session.transport());
    // Example: "a/b/c" becomes "/a/b/c" and is created as "c" inside "/a/b".
    auto creating = operations.createFolder(parentOf(path), nameOf(path));
    co_return report(co_await creating);
}

// Each path is looked up in turn. A missing one marks the run failed, but the rest are still
// removed, all in one remove call. The result is the worse of the lookups and the removal.
QCoro::Task<ExitStatus> CliCommand::runRemove(CliServices& services)
{
    // Each path is found in its folder's listing first: the phone says whether it is a folder.
    ExitStatus status = ExitStatus::done;
    QList<TransferEntry> entries;
    for (const QString& typed : m_operands) {
        if (const std::optional<TransferEntry> entry =
                co_await findEntry(services.session.transport(), cabinPath(typed)))
            entries << *entry;
        else
            status = ExitStatus::failed;
    }
    if (entries.isEmpty())
        co_return status;
    RemoteFileOperations operations(services.session.transport());
    auto removing = operations.remove(entries);
    co_return worse(status, report(co_await removing));
}

QCoro::Task<ExitStatus> CliCommand::runMoveOrCopy(CliServices& services, bool move)
{
    ExitStatus status = ExitStatus::done;
    QList<TransferEntry> entries;
    // Every operand but the last is a source, and the last is the destination. Example: "cp a b
    // dir" looks up /a and /b, then places both in /dir.
    for (const QString& typed : m_operands.first(m_operands.size() - 1)) {
        const QString path = cabinPath(typed);
        if (const std::optional<TransferEntry> entry = co_await findEntry(services.session.transport(), path))
            entries << *entry;
        else
            status = ExitStatus::failed;
    }
    if (entries.isEmpty())
        co_return status;
    const QString target = cabinPath(m_operands.last());
    RemoteFileOperations operations(services.session.transport());
    auto placing = operations.place(entries, target, move);
    co_return worse(status, report(co_await placing));
}

QCoro::Task<ExitStatus> CliCommand::runRename(CliServices& services)
{
    // The second operand is the new name exactly as typed; it does not go through cabinPath.
    const QString path = cabinPath(m_operands[0]);
    const std::optional<TransferEntry> entry = co_await findEntry(services.session.transport(), path);
    if (!entry)
        co_return ExitStatus::failed;
    RemoteFileOperations operations(services.session.transport());
    auto renaming = operations.rename(*entry, m_operands[1]);
    co_return report(co_await renaming);
}

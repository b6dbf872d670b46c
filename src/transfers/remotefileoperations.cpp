/*
 * Creates folders on the phone, renames, deletes, copies and moves its entries through
 * WiFiTransport; each operation is a coroutine that returns an Outcome and throws nothing. Typed
 * names are trimmed and must pass nameProblem first. Batch methods go entry by entry: a request's
 * exception is recorded under the entry's name and the loop goes on. A QPointer ends the loop
 * early when the object is destroyed during an await, since m_transport would then be used after
 * its owner is gone.
 */
#include "remotefileoperations.h"

#include "common/freename.h"
#include "common/languagemanager.h"
#include "transport/remotepath.h"
#include "transport/wifitransport.h"

#include <QPointer>
#include <QSet>

namespace {

// An entry's path on the phone: its id without the trailing "/" of a folder.
QString sourcePath(const TransferEntry& entry)
{
    return RemotePath::trimmed(entry.id);
}

void addFailure(RemoteFileOperations::Outcome& outcome, const QString& line, ErrorKind kind)
{
    // Only the first failure sets the kind; later ones only add their line.
    if (outcome.failures.isEmpty())
        outcome.kind = kind;
    outcome.failures << line;
}

// A request that failed: its text, behind the entry's name when it is one of a batch.
void addFailure(RemoteFileOperations::Outcome& outcome, const std::exception& error, const QString& entryName = {})
{
    const QString reason = errorDescription(error);
    addFailure(outcome, entryName.isEmpty() ? reason : entryName + QStringLiteral("：") + reason, errorKind(error));
}

} // namespace

RemoteFileOperations::RemoteFileOperations(WiFiTransport& transport, QObject* parent)
    : QObject(parent)
    , m_transport(transport)
{ }

// Checked in this order, on a name the callers have already trimmed.
std::optional<QString> RemoteFileOperations::nameProblem(const QString& name)
{
    if (name.isEmpty())
        return localized("名称不能为空");
    if (name.contains(QLatin1Char('/')))
        return localized("名称不能包含「/」");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return localized("名称不能是「.」或「..」");
    return std::nullopt;
}

QCoro::Task<RemoteFileOperations::Outcome> RemoteFileOperations::createFolder(QString directory, QString name)
{
    Outcome outcome;
    // Trimming first means a name of only spaces is refused as empty.
    const QString trimmed = name.trimmed();
    if (const std::optional<QString> problem = nameProblem(trimmed)) {
        addFailure(outcome, *problem, ErrorKind::other);
        co_return outcome;
    }
    // Named before it is awaited: g++ 12 destroys temporaries in a co_await expression twice.
    const QString path = RemotePath::join(directory, trimmed);
    try {
        co_await m_transport.createRemoteDirectory(path);
    } catch (const std::exception& error) {
        addFailure(outcome, error);
    }
    co_return outcome;
}

QCoro::Task<RemoteFileOperations::Outcome> RemoteFileOperations::rename(TransferEntry entry, QString newName)
{
    Outcome outcome;
    const QString trimmed = newName.trimmed();
    if (const std::optional<QString> problem = nameProblem(trimmed)) {
        addFailure(outcome, *problem, ErrorKind::other);
        co_return outcome;
    }
    // An exact comparison: a change only in letter case is still sent.
    if (trimmed == entry.name)
        co_return outcome; // nothing to change
    const QString from = sourcePath(entry);
    // The target stays in the entry's parent folder, so this call never moves the entry.
    const QString to = RemotePath::join(RemotePath::parentOf(from), trimmed);
    try {
        co_await m_transport.renameRemote(from, to);
    } catch (const std::exception& error) {
        addFailure(outcome, error);
    }
    co_return outcome;
}

QCoro::Task<RemoteFileOperations::Outcome> RemoteFileOperations::remove(QList<TransferEntry> entries)
{
    // The transport is touched again only after checking that this object still exists.
    const QPointer<RemoteFileOperations> alive(this);
    Outcome outcome;
    for (const TransferEntry& entry : entries) {
        const QString path = sourcePath(entry);
        try {
            // One refused entry adds a failure and does not stop the rest.
            co_await m_transport.deleteRemote(path, entry.isDirectory);
        } catch (const std::exception& error) {
            addFailure(outcome, error, entry.name);
        }
        if (!alive)
            co_return outcome;
    }
    co_return outcome;
}

QCoro::Task<RemoteFileOperations::Outcome> RemoteFileOperations::place(QList<TransferEntry> entries, QString directory,
                                                                       bool move)
{
    const QPointer<RemoteFileOperations> alive(this);
    Outcome outcome;
    // The folder's names, listed once the first copy lands beside its original.
    std::optional<QSet<QString>> taken;
    for (const TransferEntry& entry : entries) {
        const QString source = sourcePath(entry);
        QString target = RemotePath::join(directory, entry.name);
        // A move onto its own place is skipped and counts as no failure.
        if (move && target == source)
            continue; // already there
        if (target == source) {
            // A copy beside its original, named as the desktop's file managers name one.
            try {
                // The folder is listed at most once per batch, and only when some copy lands
                // beside its original; names are case-folded, so "A.jpg" and "a.jpg" clash.
                if (!taken) {
                    auto listing = m_transport.listDirectory(directory);
                    const QList<RemoteEntry> listed = co_await listing;
                    taken.emplace();
                    for (const RemoteEntry& there : listed)
                        taken->insert(there.name.toCaseFolded());
                }
            } catch (const std::exception& error) {
                addFailure(outcome, error, entry.name);
                if (!alive)
                    co_return outcome;
                continue;
            }
            const QString name = FreeName::copy(entry.name, entry.isDirectory, [&](const QString& candidate) {
                return taken->contains(candidate.toCaseFolded());
            });
            // The chosen name is recorded, so a second copy in the same batch gets a different
            // one.
            taken->insert(name.toCaseFolded());
            target = RemotePath::join(directory, name);
        }
        // Refuses placing an entry inside itself: "a" copied into "a/b" targets "a/b/a", which
        // starts with "a/".
        if (target.startsWith(source + QLatin1Char('/'))) {
            addFailure(outcome, entry.name + QStringLiteral("：") + localized("目标不能是自身或其子目录"),
                       ErrorKind::other);
            continue;
        }
        try {
            if (move)
                co_await m_transport.renameRemote(source, target);
            else
                co_await m_transport.copyRemote(source, target);
        } catch (const std::exception& error) {
            addFailure(outcome, error, entry.name);
        }
        if (!alive)
            co_return outcome;
    }
    co_return outcome;
}

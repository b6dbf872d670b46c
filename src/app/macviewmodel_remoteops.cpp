// Changing the phone's file cabin from the right pane: new folder, rename, delete, clipboard,
// copy and move, done by the engine's remote operations. Every failure ends in remoteActionError;
// nothing is thrown to the views.
#include "macviewmodel.h"

#include <QPointer>
#include <QSet>

#include <utility>

void MacViewModel::updateCanPasteRemote()
{
    assign(m_canPasteRemote, m_remoteClipboard.has_value() && m_session.device().has_value(),
           &MacViewModel::canPasteRemoteChanged);
}

QList<TransferEntry> MacViewModel::selectedRemoteEntries() const
{
    // A set, not a list search per row: thousands of selected rows stay cheap.
    const QSet<QString> wanted(m_selectedRemote.begin(), m_selectedRemote.end());
    QList<TransferEntry> entries;
    for (const TransferEntry& entry : m_phoneBrowser.items()->entries()) {
        if (wanted.contains(entry.id))
            entries << entry;
    }
    return entries;
}

QCoro::Task<void> MacViewModel::createRemoteFolder(QString name)
{
    if (name.trimmed().isEmpty() || !m_session.device())
        co_return;
    const QPointer<MacViewModel> alive(this);
    auto creating = m_remoteOperations.createFolder(m_phoneBrowser.path(), name);
    const RemoteFileOperations::Outcome outcome = co_await creating;
    if (!alive)
        co_return;
    if (!outcome.succeeded()) {
        setRemoteActionError(outcome.text());
        co_return;
    }
    co_await reloadRemote();
}

QCoro::Task<void> MacViewModel::renameRemoteEntry(TransferEntry entry, QString newName)
{
    const QString trimmed = newName.trimmed();
    if (trimmed.isEmpty() || trimmed == entry.name || !m_session.device())
        co_return;
    const QPointer<MacViewModel> alive(this);
    // In the entry's own folder, whichever folder the pane shows by now.
    auto renaming = m_remoteOperations.rename(entry, trimmed);
    const RemoteFileOperations::Outcome outcome = co_await renaming;
    if (!alive)
        co_return;
    if (!outcome.succeeded()) {
        setRemoteActionError(outcome.text());
        co_return;
    }
    setSelectedRemote({});
    co_await reloadRemote();
}

QCoro::Task<void> MacViewModel::deleteRemoteSelection()
{
    const QList<TransferEntry> entries = selectedRemoteEntries();
    if (entries.isEmpty() || !m_session.device())
        co_return;
    const QPointer<MacViewModel> alive(this);
    auto removing = m_remoteOperations.remove(entries);
    const RemoteFileOperations::Outcome outcome = co_await removing;
    if (alive)
        co_await finishRemoteBatch(outcome.failures);
}

void MacViewModel::stageRemoteSelection(bool cut)
{
    const QList<TransferEntry> entries = selectedRemoteEntries();
    if (entries.isEmpty())
        return;
    m_remoteClipboard = RemoteClipboard{entries, cut};
    emit remoteClipboardChanged();
}

QCoro::Task<void> MacViewModel::pasteRemoteEntries(QString directory)
{
    if (!m_remoteClipboard)
        co_return;
    // A clipboard pastes once, whatever the outcome (without a phone nothing is sent); taking it
    // first also keeps a second click during a slow paste from sending everything again.
    const RemoteClipboard clipboard = *std::exchange(m_remoteClipboard, std::nullopt);
    emit remoteClipboardChanged();
    if (clipboard.isCut)
        co_await moveRemoteEntries(clipboard.entries, directory);
    else
        co_await copyRemoteEntries(clipboard.entries, directory);
}

QCoro::Task<void> MacViewModel::copyRemoteEntries(QList<TransferEntry> entries, QString directory)
{
    co_await placeRemoteEntries(std::move(entries), std::move(directory), false);
}

QCoro::Task<void> MacViewModel::moveRemoteEntries(QList<TransferEntry> entries, QString directory)
{
    co_await placeRemoteEntries(std::move(entries), std::move(directory), true);
}

QCoro::Task<void> MacViewModel::placeRemoteEntries(QList<TransferEntry> entries, QString directory, bool move)
{
    if (entries.isEmpty() || !m_session.device())
        co_return;
    const QPointer<MacViewModel> alive(this);
    auto placing = m_remoteOperations.place(std::move(entries), std::move(directory), move);
    const RemoteFileOperations::Outcome outcome = co_await placing;
    if (alive)
        co_await finishRemoteBatch(outcome.failures);
}

void MacViewModel::beginRemoteDrag(const TransferEntry& entry)
{
    if (m_selectedRemote.contains(entry.id))
        m_draggingRemoteEntries = selectedRemoteEntries();
    else
        m_draggingRemoteEntries = {entry};
}

QList<TransferEntry> MacViewModel::takeDraggingRemoteEntries()
{
    return std::exchange(m_draggingRemoteEntries, {});
}

// The view entry points start the work and return; the operations keep every failure to
// themselves, so nothing can escape the dropped task.
void MacViewModel::requestCreateRemoteFolder(const QString& name)
{
    createRemoteFolder(name);
}

void MacViewModel::requestRenameRemoteEntry(const QString& entryId, const QString& newName)
{
    if (const std::optional<TransferEntry> entry = remoteEntryWithId(entryId))
        renameRemoteEntry(*entry, newName);
}

void MacViewModel::requestDeleteRemoteSelection()
{
    deleteRemoteSelection();
}

void MacViewModel::requestPasteRemoteEntries(const QString& directory)
{
    pasteRemoteEntries(directory);
}

void MacViewModel::beginRemoteDrag(const QString& entryId)
{
    if (const std::optional<TransferEntry> entry = remoteEntryWithId(entryId))
        beginRemoteDrag(*entry);
}

bool MacViewModel::dropDraggedRemoteEntries(const QString& directory)
{
    const QList<TransferEntry> entries = takeDraggingRemoteEntries();
    if (entries.isEmpty())
        return false;
    moveRemoteEntries(entries, directory);
    return true;
}

bool MacViewModel::pullDraggedRemoteEntries()
{
    if (!m_session.device() || m_draggingRemoteEntries.isEmpty())
        return false;
    pull(takeDraggingRemoteEntries());
    return true;
}

QCoro::Task<void> MacViewModel::finishRemoteBatch(QStringList failures)
{
    // After a batch the pane shows the folder afresh, then one line per entry that failed.
    const QPointer<MacViewModel> alive(this);
    setSelectedRemote({});
    co_await reloadRemote();
    if (alive && !failures.isEmpty())
        setRemoteActionError(failures.join(QLatin1Char('\n')));
}

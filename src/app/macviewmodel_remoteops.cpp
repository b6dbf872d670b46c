// Changing the phone's file cabin from the right pane: new folder, rename, delete, clipboard,
// copy and move, done by the engine's remote operations. Every failure ends in a notice;
// nothing is thrown to the views.
#include "macviewmodel.h"

#include <QPointer>
#include <QSet>

#include <utility>

void MacViewModel::updateCanPasteRemote()
{
    updateProperty(this, m_canPasteRemote, m_remoteClipboard.has_value() && m_session.device().has_value(),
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
    co_await m_phoneEdits.createFolder(std::move(name));
}

QCoro::Task<void> MacViewModel::renameRemoteEntry(TransferEntry entry, QString newName)
{
    const QString trimmed = newName.trimmed();
    if (trimmed.isEmpty() || trimmed == entry.name || !m_session.device())
        co_return;
    co_await m_phoneEdits.rename(std::move(entry), trimmed);
}

QCoro::Task<void> MacViewModel::deleteRemoteSelection()
{
    QList<TransferEntry> entries = selectedRemoteEntries();
    if (entries.isEmpty() || !m_session.device())
        co_return;
    co_await m_phoneEdits.remove(std::move(entries));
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
    if (entries.isEmpty() || !m_session.device())
        co_return;
    co_await m_phoneEdits.place(std::move(entries), std::move(directory), false);
}

QCoro::Task<void> MacViewModel::moveRemoteEntries(QList<TransferEntry> entries, QString directory)
{
    if (entries.isEmpty() || !m_session.device())
        co_return;
    co_await m_phoneEdits.place(std::move(entries), std::move(directory), true);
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

// The view entry points hand the operation to the view; the operations keep every failure to
// themselves, so the task never ends in an exception.
QCoro::QmlTask MacViewModel::createFolderOnPhone(const QString& name)
{
    return createRemoteFolder(name);
}

QCoro::QmlTask MacViewModel::renameOnPhone(const QString& entryId, const QString& newName)
{
    if (const std::optional<TransferEntry> entry = remoteEntryWithId(entryId))
        return renameRemoteEntry(*entry, newName);
    return nothingStarted();
}

QCoro::QmlTask MacViewModel::deleteSelectionOnPhone()
{
    return deleteRemoteSelection();
}

QCoro::QmlTask MacViewModel::pasteOnPhone(const QString& directory)
{
    return pasteRemoteEntries(directory);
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

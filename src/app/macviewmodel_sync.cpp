// Folder sync and taking a failed folder transfer up again, with the folders the window has open.
#include "app/macviewmodel.h"

#include "transport/remotepath.h"

#include <QDir>
#include <QFileInfo>

using FolderSync::Direction;

void MacViewModel::syncLocalFolderToPhone(const QString& localPath, bool removeExtras)
{
    const QString root = normalizedPath(localPath);
    if (!m_session.device() || !QFileInfo(root).isDir())
        return;
    // Fixed now, as for a push: the phone's current folder receives it.
    syncFolder(Direction::toPhone, root, RemotePath::join(m_phoneBrowser.path(), QFileInfo(root).fileName()),
               removeExtras);
}

void MacViewModel::syncRemoteFolderToComputer(const QString& entryId, bool removeExtras)
{
    if (!m_session.device() || !m_computer.folder())
        return;
    const QString remoteRoot = RemotePath::trimmed(entryId);
    syncFolder(Direction::toComputer, QDir(*m_computer.folder()).filePath(RemotePath::nameOf(remoteRoot)), remoteRoot,
               removeExtras);
}

void MacViewModel::syncFolder(Direction direction, QString localRoot, QString remoteRoot, bool removeExtras)
{
    if (!m_session.device())
        return;
    m_requests.sync(direction, normalizedPath(localRoot), remoteRoot, removeExtras);
}

void MacViewModel::followUpTask(const QString& taskId)
{
    if (const std::optional<QString> why = m_requests.followUp(taskId))
        notify(Notice::error(Notice::Source::transfers, *why, Notice::Offer::connectPhone));
}

// Folder sync and taking a failed folder transfer up again: jobs of the engine, started here with
// the folders the window has open.
#include "app/macviewmodel.h"

#include "common/languagemanager.h"
#include "common/texttemplate.h"
#include "transfers/syncjob.h"
#include "transport/remotepath.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <memory>

using FolderSync::Direction;

TransferTask::FolderPair MacViewModel::folderPairFor(bool toPhone, const QString& localRoot, const QString& remoteRoot,
                                                     bool removeExtras) const
{
    TransferTask::FolderPair pair;
    pair.toPhone = toPhone;
    pair.localRoot = localRoot;
    pair.remoteRoot = remoteRoot;
    pair.removeExtras = removeExtras;
    if (m_session.device()) {
        pair.phoneId = m_session.device()->id;
        pair.phoneName = m_session.device()->name;
    }
    return pair;
}

void MacViewModel::syncLocalFolderToPhone(const QString& localPath, bool removeExtras)
{
    const QString root = normalizedPath(localPath);
    if (!m_session.device() || !QFileInfo(root).isDir())
        return;
    // Fixed now, as for a push: the phone's current folder receives it.
    syncFolder(Direction::toPhone, root, RemotePath::join(m_remotePath, QFileInfo(root).fileName()), removeExtras);
}

void MacViewModel::syncRemoteFolderToComputer(const QString& entryId, bool removeExtras)
{
    if (!m_session.device() || !m_localDirectory)
        return;
    const QString remoteRoot = RemotePath::trimmed(entryId);
    syncFolder(Direction::toComputer, QDir(*m_localDirectory).filePath(RemotePath::nameOf(remoteRoot)), remoteRoot,
               removeExtras);
}

void MacViewModel::syncFolder(Direction direction, QString localRoot, QString remoteRoot, bool removeExtras)
{
    if (!m_session.device())
        return;
    const bool toPhone = direction == Direction::toPhone;
    localRoot = normalizedPath(localRoot);
    remoteRoot = RemotePath::trimmed(remoteRoot);
    // The cabin's root has no name of its own.
    const QString name =
        toPhone ? QFileInfo(localRoot).fileName()
                : (remoteRoot == QLatin1String("/") ? localized("文件舱") : RemotePath::nameOf(remoteRoot));
    TransferTask* created =
        m_transfers.addTask(name, toPhone ? TransferTask::Direction::push : TransferTask::Direction::pull, 0, true);
    created->setFolderPair(folderPairFor(toPhone, localRoot, remoteRoot, removeExtras));
    auto job = std::make_shared<SyncJob>(jobContext(), QPointer<TransferTask>(created), name, direction, localRoot,
                                         remoteRoot, removeExtras);
    m_transfers.enqueue(created, [job](ProgressCallback progress) { return job->run(std::move(progress)); });
}

void MacViewModel::followUpTask(const QString& taskId)
{
    if (TransferTask* task = m_transfers.taskWithId(taskId)) {
        const std::optional<TransferTask::FolderPair> pair = task->folderPair();
        const TransferTask::FollowUp offered = task->followUp();
        if (!pair || offered == TransferTask::FollowUp::none || task->status() != TransferTask::Status::failed)
            return;
        // Taken up only with the phone it was for: the same folder path on another phone is
        // another folder.
        if (!m_session.device() || m_session.device()->id != pair->phoneId) {
            setRemoteActionError(localizedFormat("请先连接手机「%@」，再继续这个传输", {pair->phoneName}));
            return;
        }
        task->setFollowUp(TransferTask::FollowUp::none);
        if (offered == TransferTask::FollowUp::resume) {
            syncFolder(pair->toPhone ? Direction::toPhone : Direction::toComputer, pair->localRoot, pair->remoteRoot,
                       pair->removeExtras);
        } else if (pair->toPhone) {
            pushFolderTo(pair->localRoot, QFileInfo(pair->localRoot).fileName(), pair->remoteRoot);
        } else {
            pullFolderInto(pair->remoteRoot, RemotePath::nameOf(pair->remoteRoot), pair->localRoot);
        }
        return;
    }
}

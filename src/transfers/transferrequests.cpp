#include "transferrequests.h"

#include "common/languagemanager.h"
#include "common/texttemplate.h"
#include "transfers/filepulljob.h"
#include "transfers/filepushjob.h"
#include "transfers/folderpulljob.h"
#include "transfers/folderpushjob.h"
#include "transfers/syncjob.h"
#include "transfers/transfermanager.h"
#include "transport/remotepath.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <memory>

namespace {

template <typename Job>
void enqueueJob(TransferManager& manager, TransferTask* task, std::shared_ptr<Job> job)
{
    manager.enqueue(task, [job](ProgressCallback progress) { return job->run(std::move(progress)); });
}

} // namespace

TransferRequests::TransferRequests(TransferManager& manager, ConnectedPhone connectedPhone)
    : m_manager(manager)
    , m_connectedPhone(std::move(connectedPhone))
{ }

TransferTask* TransferRequests::push(const QString& path, const QString& remoteFolder)
{
    const QFileInfo info(path);
    if (info.isDir())
        return pushFolder(path, info.fileName(), RemotePath::join(remoteFolder, info.fileName()));
    // Anything else goes as a file: what cannot be read fails its task, saying why.
    return pushFile(path, info.fileName(), info.isFile() ? info.size() : 0, remoteFolder);
}

TransferTask* TransferRequests::pull(const TransferEntry& entry, const QString& localFolder)
{
    if (entry.isDirectory)
        return pullFolder(RemotePath::trimmed(entry.id), entry.name, QDir(localFolder).filePath(entry.name));
    return pullFile(entry, localFolder);
}

TransferTask* TransferRequests::pushFile(const QString& path, const QString& name, qint64 size,
                                         const QString& remoteFolder)
{
    TransferTask* task = m_manager.addTask(name, TransferTask::Direction::push, size);
    enqueueJob(
        m_manager, task,
        std::make_shared<FilePushJob>(m_manager.jobContext(), path, RemotePath::join(remoteFolder, name), size, name));
    return task;
}

TransferTask* TransferRequests::pushFolder(const QString& root, const QString& name, const QString& remoteDir)
{
    // The task shows at once; walking a large folder takes seconds, so that happens on the thread
    // pool, and the size follows when the plan is made.
    TransferTask* task = m_manager.addTask(name, TransferTask::Direction::push, 0);
    task->setFolderPair(folderPair(true, root, remoteDir, false));
    const FolderPushJob::Planning planning = FolderPushJob::startPlanning(root, task);
    enqueueJob(m_manager, task,
               std::make_shared<FolderPushJob>(m_manager.jobContext(), root, name, remoteDir, planning,
                                               QPointer<TransferTask>(task)));
    return task;
}

TransferTask* TransferRequests::pullFile(const TransferEntry& entry, const QString& localFolder)
{
    TransferTask* task = m_manager.addTask(entry.name, TransferTask::Direction::pull, entry.size);
    enqueueJob(m_manager, task,
               std::make_shared<FilePullJob>(m_manager.jobContext(), entry.id, entry.name, entry.size,
                                             QDir(localFolder).filePath(entry.name)));
    return task;
}

TransferTask* TransferRequests::pullFolder(const QString& remoteRoot, const QString& name, const QString& localTarget)
{
    TransferTask* task = m_manager.addTask(name, TransferTask::Direction::pull, 0);
    task->setFolderPair(folderPair(false, localTarget, remoteRoot, false));
    enqueueJob(m_manager, task, std::make_shared<FolderPullJob>(m_manager.jobContext(), remoteRoot, name, localTarget));
    return task;
}

TransferTask* TransferRequests::sync(FolderSync::Direction direction, QString localRoot, QString remoteRoot,
                                     bool removeExtras)
{
    const bool toPhone = direction == FolderSync::Direction::toPhone;
    remoteRoot = RemotePath::trimmed(remoteRoot);
    // The cabin's root has no name of its own.
    const QString name =
        toPhone ? QFileInfo(localRoot).fileName()
                : (remoteRoot == QLatin1String("/") ? localized("文件舱") : RemotePath::nameOf(remoteRoot));
    TransferTask* task =
        m_manager.addTask(name, toPhone ? TransferTask::Direction::push : TransferTask::Direction::pull, 0, true);
    task->setFolderPair(folderPair(toPhone, localRoot, remoteRoot, removeExtras));
    enqueueJob(m_manager, task,
               std::make_shared<SyncJob>(m_manager.jobContext(), QPointer<TransferTask>(task), name, direction,
                                         localRoot, remoteRoot, removeExtras));
    return task;
}

std::optional<QString> TransferRequests::followUp(const QString& taskId)
{
    TransferTask* task = m_manager.taskWithId(taskId);
    if (!task)
        return std::nullopt;
    const std::optional<TransferTask::FolderPair> pair = task->folderPair();
    const TransferTask::FollowUp offered = task->followUp();
    if (!pair || offered == TransferTask::FollowUp::none || task->status() != TransferTask::Status::failed)
        return std::nullopt;
    // Taken up only with the phone it was for: the same folder path on another phone is another
    // folder.
    const std::optional<Phone> phone = m_connectedPhone();
    if (!phone || phone->id != pair->phoneId)
        return localizedFormat("请先连接手机「%@」，再继续这个传输", {pair->phoneName});
    task->setFollowUp(TransferTask::FollowUp::none);
    if (offered == TransferTask::FollowUp::resume)
        sync(pair->toPhone ? FolderSync::Direction::toPhone : FolderSync::Direction::toComputer, pair->localRoot,
             pair->remoteRoot, pair->removeExtras);
    else if (pair->toPhone)
        pushFolder(pair->localRoot, QFileInfo(pair->localRoot).fileName(), pair->remoteRoot);
    else
        pullFolder(pair->remoteRoot, RemotePath::nameOf(pair->remoteRoot), pair->localRoot);
    return std::nullopt;
}

TransferTask::FolderPair TransferRequests::folderPair(bool toPhone, const QString& localRoot, const QString& remoteRoot,
                                                      bool removeExtras) const
{
    TransferTask::FolderPair pair;
    pair.toPhone = toPhone;
    pair.localRoot = localRoot;
    pair.remoteRoot = remoteRoot;
    pair.removeExtras = removeExtras;
    if (const std::optional<Phone> phone = m_connectedPhone()) {
        pair.phoneId = phone->id;
        pair.phoneName = phone->name;
    }
    return pair;
}

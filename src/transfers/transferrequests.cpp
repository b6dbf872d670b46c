/*
 * Turns a user's request into a row in the manager's task list and an operation queued behind the
 * others. File and folder requests decide only when their turn comes which name they are written
 * under: the phone is asked, or this computer's folder is looked at. The result passes through
 * runUnlessSkipped, which either marks the row skipped or builds the job for that name through a
 * JobFor. Folder rows keep a FolderPair tagged with the phone connected at request time, so that
 * followUp can later start a sync, a full push or a full pull of the same folders, and only with
 * that phone connected.
 */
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

// Queues a job built now, at request time; the shared pointer captured by the lambda keeps the job
// alive for as long as the queued operation is kept.
template <typename Job>
void enqueueJob(TransferManager& manager, TransferTask* task, std::shared_ptr<Job> job)
{
    manager.enqueue(task, [job](ProgressCallback progress) { return job->run(std::move(progress)); });
}

// Runs `job`, keeping it for as long as it runs.
template <typename Job>
QCoro::Task<void> keptRunning(std::shared_ptr<Job> job, ProgressCallback progress)
{
    // The shared pointer is a coroutine parameter, so it lives in the coroutine frame until run
    // ends, even after the JobFor that made the job has returned.
    co_await job->run(std::move(progress));
}

// Makes the job for the name an item is written under, once what is there is known; runs it
// unless the item is skipped. The row says what was skipped or kept beside.
using JobFor = std::function<QCoro::Task<void>(const QString& name, ProgressCallback progress)>;

// A null target means the item is skipped: the row gets the skipped summary and no job runs. A
// target other than `name`, say "B" when "A" was asked, means the item was kept beside the
// existing one, which the summary says once the job is done. The QPointer is checked each time
// because the row can be deleted while the coroutine waits.
QCoro::Task<void> runUnlessSkipped(QCoro::Task<std::optional<QString>> resolving, QString name,
                                   QPointer<TransferTask> task, JobFor jobFor, ProgressCallback progress)
{
    const std::optional<QString> target = co_await resolving;
    if (!target) {
        if (task)
            task->markSkippedAsExisting(ExistingTargets::skippedSummary(name));
        co_return;
    }
    co_await jobFor(*target, std::move(progress));
    if (*target != name && task)
        task->setSummary(ExistingTargets::keptBothSummary(*target));
}

// Wraps a target already known into a task, so that pulls, whose check of this computer needs no
// request, go through the same runUnlessSkipped as pushes, which ask the phone.
QCoro::Task<std::optional<QString>> resolvedAlready(std::optional<QString> target)
{
    co_return target;
}

} // namespace

TransferRequests::TransferRequests(TransferManager& manager, ConnectedPhone connectedPhone)
    : m_manager(manager)
    , m_connectedPhone(std::move(connectedPhone))
{ }

TransferTask* TransferRequests::push(const QString& path, const QString& remoteFolder, ExistingTarget existing)
{
    const QFileInfo info(path);
    if (info.isDir())
        return pushFolder(path, info.fileName(), remoteFolder, existing);
    // Anything else goes as a file: what cannot be read fails its task, saying why.
    return pushFile(path, info.fileName(), info.isFile() ? info.size() : 0, remoteFolder, existing);
}

TransferTask* TransferRequests::pull(const TransferEntry& entry, const QString& localFolder, ExistingTarget existing)
{
    // A phone folder is addressed by its entry id, trimmed, which becomes the remote root of the
    // pull and of its FolderPair.
    if (entry.isDirectory)
        return pullFolder(RemotePath::trimmed(entry.id), entry.name, localFolder, existing);
    return pullFile(entry, localFolder, existing);
}

TransferTask* TransferRequests::pushFile(const QString& path, const QString& name, qint64 size,
                                         const QString& remoteFolder, ExistingTarget existing)
{
    // The row appears at once with its known size; everything that needs the phone waits inside
    // the operation.
    TransferTask* task = m_manager.addTask(name, TransferTask::Direction::push, size);
    const TransferJobContext context = m_manager.jobContext();
    // The JobFor holds copies of the request's values, so the job goes to the folder chosen now
    // even if it runs much later; only the target name is decided at run time.
    const JobFor jobFor = [context, path, remoteFolder, size, name](const QString& target, ProgressCallback progress) {
        auto job = std::make_shared<FilePushJob>(context, path, RemotePath::join(remoteFolder, target), size, name);
        return keptRunning(job, std::move(progress));
    };
    m_manager.enqueue(task, [context, existing, remoteFolder, name, task = QPointer<TransferTask>(task),
                             jobFor](ProgressCallback progress) {
        // The phone is asked about an existing item only when the operation runs, that is, when
        // this transfer's turn comes, not when it is queued.
        return runUnlessSkipped(ExistingTargets::resolveOnPhone(context.transport, existing, remoteFolder, name, false),
                                name, task, jobFor, std::move(progress));
    });
    return task;
}

TransferTask* TransferRequests::pushFolder(const QString& root, const QString& name, const QString& remoteFolder,
                                           ExistingTarget existing)
{
    // The task shows at once; walking a large folder takes seconds, so that happens on the thread
    // pool, and the size follows when the plan is made.
    TransferTask* task = m_manager.addTask(name, TransferTask::Direction::push, 0);
    // The pair's remote root starts as remoteFolder joined with the folder's own name, which is
    // the target whenever nothing is renamed.
    const QString remoteDir = RemotePath::join(remoteFolder, name);
    task->setFolderPair(folderPair(true, root, remoteDir, false));
    // Planning starts before the task is queued, so walking the folder overlaps the wait for
    // earlier transfers; the same planning is handed to the job when it runs.
    const FolderPushJob::Planning planning = FolderPushJob::startPlanning(root, task);
    const TransferJobContext context = m_manager.jobContext();
    const QPointer<TransferTask> watched(task);
    const JobFor jobFor = [context, root, name, remoteFolder, planning, watched](const QString& target,
                                                                                 ProgressCallback progress) {
        const QString dir = RemotePath::join(remoteFolder, target);
        // "继续" goes on in the folder it went to.
        if (watched && target != name) {
            // The pair was set above at request time, so it is present; only remoteRoot changes,
            // say from remoteFolder/A to remoteFolder/B.
            TransferTask::FolderPair pair = *watched->folderPair();
            pair.remoteRoot = dir;
            watched->setFolderPair(pair);
        }
        auto job = std::make_shared<FolderPushJob>(context, root, name, dir, planning, watched);
        return keptRunning(job, std::move(progress));
    };
    m_manager.enqueue(task, [context, existing, remoteFolder, name, watched, jobFor](ProgressCallback progress) {
        return runUnlessSkipped(ExistingTargets::resolveOnPhone(context.transport, existing, remoteFolder, name, true),
                                name, watched, jobFor, std::move(progress));
    });
    return task;
}

TransferTask* TransferRequests::pullFile(const TransferEntry& entry, const QString& localFolder,
                                         ExistingTarget existing)
{
    // The size from the phone listing is the row's size from the start.
    TransferTask* task = m_manager.addTask(entry.name, TransferTask::Direction::pull, entry.size);
    const TransferJobContext context = m_manager.jobContext();
    const JobFor jobFor = [context, entry, localFolder](const QString& target, ProgressCallback progress) {
        auto job = std::make_shared<FilePullJob>(context, entry.id, entry.name, entry.size,
                                                 QDir(localFolder).filePath(target));
        return keptRunning(job, std::move(progress));
    };
    m_manager.enqueue(
        task, [existing, localFolder, entry, task = QPointer<TransferTask>(task), jobFor](ProgressCallback progress) {
            // This computer's folder is looked at when the turn comes, with no request, and the
            // answer is wrapped by resolvedAlready.
            return runUnlessSkipped(
                resolvedAlready(ExistingTargets::resolveOnComputer(existing, localFolder, entry.name, false)),
                entry.name, task, jobFor, std::move(progress));
        });
    return task;
}

TransferTask* TransferRequests::pullFolder(const QString& remoteRoot, const QString& name, const QString& localFolder,
                                           ExistingTarget existing)
{
    TransferTask* task = m_manager.addTask(name, TransferTask::Direction::pull, 0);
    task->setFolderPair(folderPair(false, QDir(localFolder).filePath(name), remoteRoot, false));
    const TransferJobContext context = m_manager.jobContext();
    const QPointer<TransferTask> watched(task);
    const JobFor jobFor = [context, remoteRoot, name, localFolder, watched](const QString& target,
                                                                            ProgressCallback progress) {
        const QString localTarget = QDir(localFolder).filePath(target);
        // As for pushes, when the item is written under another name, the pair's local root
        // follows it, so a resume or full pull uses the folder this transfer wrote.
        if (watched && target != name) {
            TransferTask::FolderPair pair = *watched->folderPair();
            pair.localRoot = localTarget;
            watched->setFolderPair(pair);
        }
        auto job = std::make_shared<FolderPullJob>(context, remoteRoot, name, localTarget);
        return keptRunning(job, std::move(progress));
    };
    m_manager.enqueue(task, [existing, localFolder, name, watched, jobFor](ProgressCallback progress) {
        return runUnlessSkipped(resolvedAlready(ExistingTargets::resolveOnComputer(existing, localFolder, name, true)),
                                name, watched, jobFor, std::move(progress));
    });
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
    // The last argument marks the row as a sync, which changes how the row names its direction.
    TransferTask* task =
        m_manager.addTask(name, toPhone ? TransferTask::Direction::push : TransferTask::Direction::pull, 0, true);
    task->setFolderPair(folderPair(toPhone, localRoot, remoteRoot, removeExtras));
    // A sync has no existing-item check: the job is built now and queued as it is, with the pair
    // carrying removeExtras for a later resume.
    enqueueJob(m_manager, task,
               std::make_shared<SyncJob>(m_manager.jobContext(), QPointer<TransferTask>(task), name, direction,
                                         localRoot, remoteRoot, removeExtras));
    return task;
}

TransferTask* TransferRequests::pullFolderInto(const QString& remoteRoot, const QString& localTarget)
{
    const QString name = RemotePath::nameOf(remoteRoot);
    // Unlike pullFolder, the row's name comes from the phone path, and the job goes straight to
    // the queue without looking at what is already at localTarget.
    TransferTask* task = m_manager.addTask(name, TransferTask::Direction::pull, 0);
    task->setFolderPair(folderPair(false, localTarget, remoteRoot, false));
    enqueueJob(m_manager, task, std::make_shared<FolderPullJob>(m_manager.jobContext(), remoteRoot, name, localTarget));
    return task;
}

std::optional<QString> TransferRequests::followUp(const QString& taskId)
{
    // A null return means there is nothing to tell: an unknown task, a row offering nothing, a row
    // that did not fail, or a follow-up that was started.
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
    // A pair made with no phone connected keeps an empty id, which matches only a phone whose id
    // is also empty.
    if (!phone || phone->id != pair->phoneId)
        return localizedFormat("请先连接手机「%@」，再继续这个传输", {pair->phoneName});
    // The offer is cleared before the new transfer is made, so a second click finds FollowUp::none
    // and returns at the check above without starting anything.
    task->setFollowUp(TransferTask::FollowUp::none);
    // A resume is a sync in the pair's own direction with its removeExtras; a full transfer is
    // never a sync.
    if (offered == TransferTask::FollowUp::resume)
        sync(pair->toPhone ? FolderSync::Direction::toPhone : FolderSync::Direction::toComputer, pair->localRoot,
             pair->remoteRoot, pair->removeExtras);
    else if (pair->toPhone)
        // Replacing never renames: the push goes into the very folder the failed one went to.
        pushFolder(pair->localRoot, RemotePath::nameOf(pair->remoteRoot), RemotePath::parentOf(pair->remoteRoot),
                   ExistingTarget::replace);
    else
        pullFolderInto(pair->remoteRoot, pair->localRoot);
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
    // With no phone connected, phoneId and phoneName stay empty.
    if (const std::optional<Phone> phone = m_connectedPhone()) {
        pair.phoneId = phone->id;
        pair.phoneName = phone->name;
    }
    return pair;
}

// Pushing a folder: one tar stream when the phone takes it, else folder by folder and file by file.
#include "app/macviewmodel.h"

#include "transfers/folderpushjob.h"
#include "transport/remotepath.h"

#include <memory>

void MacViewModel::pushDirectory(const TransferEntry& entry)
{
    if (!entry.url)
        return;
    // Fixed now: opening another phone folder later does not move a queued push.
    pushFolderTo(*entry.url, entry.name, RemotePath::join(m_remotePath, entry.name));
}

void MacViewModel::pushFolderTo(QString root, QString name, QString remoteDir)
{
    TransferEntry entry;
    entry.id = root;
    entry.name = name;
    entry.isDirectory = true;
    entry.url = root;
    // The task shows at once; walking a large folder takes seconds, so that happens on the thread
    // pool, and the size follows when the plan is made.
    TransferTask* created = m_transfers.addTask(entry.name, TransferTask::Direction::push, 0);
    created->setFolderPair(folderPairFor(true, root, remoteDir, false));
    const FolderPushJob::Planning planning = FolderPushJob::startPlanning(root, created);

    auto job = std::make_shared<FolderPushJob>(jobContext(), root, entry.name, remoteDir, planning,
                                               QPointer<TransferTask>(created));
    m_transfers.enqueue(created, [job](ProgressCallback progress) { return job->run(std::move(progress)); });
}

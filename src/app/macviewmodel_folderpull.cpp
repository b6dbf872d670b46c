// Pulling a folder: a job of the engine, with the folders kept to take it up again.
#include "app/macviewmodel.h"

#include "transfers/folderpulljob.h"
#include "transport/remotepath.h"

#include <QDir>

#include <memory>

void MacViewModel::pullDirectory(const TransferEntry& entry)
{
    if (!m_localDirectory || !m_session.device())
        return;
    pullFolderInto(RemotePath::trimmed(entry.id), entry.name, QDir(*m_localDirectory).filePath(entry.name));
}

void MacViewModel::pullFolderInto(QString remoteRoot, QString name, QString localTarget)
{
    TransferTask* task = m_transfers.addTask(name, TransferTask::Direction::pull, 0);
    task->setFolderPair(folderPairFor(false, localTarget, remoteRoot, false));
    auto job = std::make_shared<FolderPullJob>(jobContext(), remoteRoot, name, localTarget);
    m_transfers.enqueue(task, [job](ProgressCallback progress) { return job->run(std::move(progress)); });
}

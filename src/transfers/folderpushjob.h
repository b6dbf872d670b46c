#pragma once

#include "archive/tararchive.h"
#include "common/offthread.h"
#include "transfers/transferjobcontext.h"
#include "transfers/transfertask.h"
#include "transport/requestoptions.h"

#include <QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QString>

#include <memory>

// A folder of this computer into a folder of the phone: one tar stream when the phone takes it,
// else folder by folder and file by file; then the phone's digests of the whole folder compared
// with those made of the files as they were read.
class FolderPushJob
{
public:
    // Planned once (on the thread pool) when the push is asked for: the folder itself first, then
    // every item below it in archive order, with the Finder's "__MACOSX" leftovers planned and
    // marked (they travel only file by file); the total of the file sizes; and the archive of that
    // same walk.
    struct Plan
    {
        QList<TarArchive::TarStreamSource::Entry> entries;
        qint64 total = 0;
        qsizetype hiddenLeftOut = 0;
        std::shared_ptr<TarArchive::TarStreamSource> archive;
    };
    // Shared, so that the push can let the plan go while the future still holds its result.
    using SharedPlan = std::shared_ptr<Plan>;
    using Planning = QFuture<OffThreadOutcome<SharedPlan>>;

    static Plan plan(const QString& root);
    // The plan of `entries` (a walk already made, a sync's files to send).
    static Plan planOf(QList<TarArchive::TarStreamSource::Entry> entries);
    // Starts planning `root` on the thread pool; `task` shows the size once it is known.
    static Planning startPlanning(const QString& root, TransferTask* task);

    FolderPushJob(TransferJobContext context, QString root, QString name, QString remoteDir, Planning planning,
                  QPointer<TransferTask> task);

    QCoro::Task<void> run(ProgressCallback progress);

    // The two ways of sending, a sync's too. The archive is tried twice when the network fails it;
    // false when the phone has no archive endpoint.
    static QCoro::Task<bool> sendAsArchive(TransferJobContext& context,
                                           std::shared_ptr<TarArchive::TarStreamSource> source, QString root,
                                           QString remoteDir, qint64 totalSize, ProgressCallback progress);
    static QCoro::Task<void> sendFileByFile(TransferJobContext& context, Plan plan, QString remoteDir,
                                            ProgressCallback progress);
    // Creates each missing level; throws the phone's error for a level it neither made nor has.
    static QCoro::Task<void> ensureRemoteFolder(TransferJobContext& context, QString path);

private:
    TransferJobContext m_context;
    QString m_root;
    QString m_name;
    QString m_remoteDir;
    Planning m_planning;
    QPointer<TransferTask> m_task;
};

#pragma once

#include "archive/tararchive.h"
#include "transfers/foldersync.h"
#include "transfers/transferjobcontext.h"
#include "transfers/transfertask.h"
#include "transport/requestoptions.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

// One folder sync: the two sides' digest maps are compared and only the files missing or
// different on the receiving side are sent, then checked. Files found only on the receiving side
// are reported, and removed only when asked, after the check has passed. A file against a folder
// at the same path stops it before anything moves.
class SyncJob
{
public:
    // What a sync would do, found without changing anything on either side.
    struct Comparison
    {
        // False when the phone offers no digests for a folder it has: nothing below is known.
        bool comparable = true;
        FolderSync::Comparison comparison;
        qint64 bytesToSend = 0;
        qint64 bytesSame = 0;
        // The walk of the local folder (archive order) cut to what is sent, toward the phone.
        QList<TarArchive::TarStreamSource::Entry> localEntries;
        FolderSync::DigestMap sendingDigests;
        QHash<QString, qint64> sizes; // relative path → bytes, of the files to send
    };

    // `localRoot` and `remoteRoot` are the same folder on the two sides; `name` names it in the
    // task and the check report. `task` shows the stage, the size and the summary.
    SyncJob(TransferJobContext context, QPointer<TransferTask> task, QString name, FolderSync::Direction direction,
            QString localRoot, QString remoteRoot, bool removeExtras);

    QCoro::Task<void> run(ProgressCallback progress);

    // Throws as the requests fail; a phone without digests for a folder it has gives a comparison
    // that is not `comparable`.
    static QCoro::Task<Comparison> compare(TransferJobContext& context, FolderSync::Direction direction,
                                           QString localRoot, QString remoteRoot);

private:
    // Sending what differs and checking it; the outcome of the check.
    QCoro::Task<VerifyOutcome> sendChangedToPhone(Comparison found, ProgressCallback progress);
    QCoro::Task<VerifyOutcome> fetchChangedFromPhone(Comparison found, ProgressCallback progress);
    // The phone's digests of just the files sent, compared with `sent` (path → digest).
    QCoro::Task<VerifyOutcome> checkSentFiles(FolderSync::DigestMap sent);
    // Removes the receiving side's extra files; the texts of those that could not be removed.
    QCoro::Task<QStringList> removeExtraFiles(QStringList extras);
    // A folder of the phone's where a file goes, or a file where a folder goes.
    static QCoro::Task<void> requireNoKindClashOnPhone(TransferJobContext& context, QStringList toSend,
                                                       QString remoteRoot);
    static void requireNoKindClashHere(const QStringList& toFetch, const QString& localRoot);

    TransferJobContext m_context;
    QPointer<TransferTask> m_task;
    QString m_name;
    FolderSync::Direction m_direction;
    QString m_localRoot;
    QString m_remoteRoot;
    bool m_removeExtras;
};

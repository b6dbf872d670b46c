#pragma once

#include "common/digesttree.h"
#include "transfers/transferjobcontext.h"
#include "transfers/transferverification.h"
#include "transport/requestoptions.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct FolderPullResult;

// A folder of the phone into a folder of this computer: one archive when the phone offers it,
// else by walking its listings file by file; then every file the phone lists checked against the
// digests of the bytes as they were written. A file that would replace one of the user's goes in
// place only once it is known to be the phone's.
class FolderPullJob
{
public:
    // What a file-by-file pull fetches. Relative paths with "/" between components, no leading "/".
    struct Plan
    {
        struct File
        {
            QString relativePath;
            qint64 size = 0;
        };
        QStringList dirs;
        QList<File> files;
        qint64 total = 0;
    };

    // `remoteRoot` and `name` come from the phone; `localTarget` is the folder made here.
    FolderPullJob(TransferJobContext context, QString remoteRoot, QString name, QString localTarget);

    QCoro::Task<void> run(ProgressCallback progress);

    // Walks the phone's folder, each folder listed once, within the context's walk limits.
    static QCoro::Task<Plan> plan(TransferJobContext& context, QString root);
    // The planned files one by one, below `localTarget` and through no link there. Each file's
    // digest as it was written is kept; with `expected` (path → the phone's digest) each is put in
    // place only when it matches, else files that would replace existing ones are held for the
    // folder's check. A pull that fails takes away the folders it made that hold nothing.
    static QCoro::Task<FolderPullResult> receiveFileByFile(TransferJobContext& context, Plan plan, QString remoteRoot,
                                                           QString localTarget, ProgressCallback progress,
                                                           const DigestTree* expected = nullptr);
    // A file where the folder, or a folder above it, must go, or a folder that cannot be written:
    // fails before anything is downloaded, not after the whole folder has come twice.
    static void requireFolderCanBeMade(const QString& folder);

private:
    // Unpacks the phone's archive of the folder as it arrives; false when the phone has no archive
    // endpoint. A failure of the network is tried once more; one of this computer's disk is not.
    QCoro::Task<bool> receiveAsArchive(ProgressCallback progress, std::optional<TransferVerification::PhoneTree>& phone,
                                       FolderPullResult& pulled);
    // The check against the phone's list, the held files put in place only when theirs; fails,
    // after the report, when some of the user's files were kept instead.
    QCoro::Task<VerifyOutcome> settle(FolderPullResult pulled, TransferVerification::PhoneTree phone);
    // Removes the folders below `root`, and `root`, that hold no file (a failed pull's leftovers).
    static void removeFoldersWithoutFiles(const QString& root);

    TransferJobContext m_context;
    QString m_remoteRoot;
    QString m_name;
    QString m_localTarget;
};

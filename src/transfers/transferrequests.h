#pragma once

#include "transfers/existingtarget.h"
#include "transfers/foldersync.h"
#include "transfers/transferentry.h"
#include "transfers/transfertask.h"

#include <QString>

#include <functional>
#include <optional>

class TransferManager;

// What a user asks to move, made into a task and a job on the transfer manager: the window and
// the command line start every transfer here. Each target is fixed when asked: opening another
// folder later does not move a queued transfer.
class TransferRequests
{
public:
    // The phone connected now, named in folder transfers so that they are taken up again only
    // with it.
    struct Phone
    {
        QString id;
        QString name;
    };
    using ConnectedPhone = std::function<std::optional<Phone>()>;

    TransferRequests(TransferManager& manager, ConnectedPhone connectedPhone);

    // A file or folder of this computer into the phone's folder `remoteFolder`. What is there
    // already under its name is looked at when the transfer starts, and treated as `existing`
    // says.
    TransferTask* push(const QString& path, const QString& remoteFolder,
                       ExistingTarget existing = ExistingTarget::replace);
    // An entry of a phone listing into the folder `localFolder` of this computer; the same.
    TransferTask* pull(const TransferEntry& entry, const QString& localFolder,
                       ExistingTarget existing = ExistingTarget::replace);
    // The same folder on the two sides made the same in `direction`.
    TransferTask* sync(FolderSync::Direction direction, QString localRoot, QString remoteRoot, bool removeExtras);
    // Runs what a failed folder row offers: "继续" syncs the same folders in the same direction, a
    // full push or pull sends all. Why not, when its phone is not the connected one.
    std::optional<QString> followUp(const QString& taskId);

private:
    TransferTask* pushFile(const QString& path, const QString& name, qint64 size, const QString& remoteFolder,
                           ExistingTarget existing);
    TransferTask* pushFolder(const QString& root, const QString& name, const QString& remoteFolder,
                             ExistingTarget existing);
    TransferTask* pullFile(const TransferEntry& entry, const QString& localFolder, ExistingTarget existing);
    TransferTask* pullFolder(const QString& remoteRoot, const QString& name, const QString& localFolder,
                             ExistingTarget existing);
    // A full pull again, into the very folder the failed one went to (which a kept-both pull
    // named apart from the phone's).
    TransferTask* pullFolderInto(const QString& remoteRoot, const QString& localTarget);
    TransferTask::FolderPair folderPair(bool toPhone, const QString& localRoot, const QString& remoteRoot,
                                        bool removeExtras) const;

    TransferManager& m_manager;
    ConnectedPhone m_connectedPhone;
};

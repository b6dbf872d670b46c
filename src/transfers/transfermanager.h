#pragma once

#include "transfers/tasklistmodel.h"
#include "transfers/transferjobcontext.h"
#include "transfers/transferqueue.h"
#include "transfers/transfertask.h"
#include "transport/requestoptions.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class WiFiTransport;

// The transfers of one process: their tasks, the queue that runs them one at a time in the order
// they were asked for, and the runner around each one: the keep-alive pings, the check that the
// phone it was asked for is still the connected one, cancelling, and after a failure the question
// whether the phone is still there. What a transfer does is its operation; the manager knows none.
class TransferManager : public QObject
{
    Q_OBJECT

public:
    // The work of one transfer. It reports progress through the callback it is given, which also
    // throws where the transfer must stop (cancelled, or its phone replaced).
    using Operation = std::function<QCoro::Task<void>(ProgressCallback)>;

    // What the runner needs of the phone connection it works over, from whoever owns it.
    struct ConnectionHooks
    {
        // A phone is connected.
        std::function<bool()> isConnected = [] { return true; };
        // The connection runs through a cable tunnel, which `healCableTunnel` rebuilds (true when
        // it is usable afterwards; `force` rebuilds one that looks healthy).
        std::function<bool()> hasCableTunnel = [] { return false; };
        std::function<QCoro::Task<bool>(bool force)> healCableTunnel;
        // The phone stopped answering during a transfer: the connection is given up.
        std::function<void()> declareLost = [] {};
    };

    explicit TransferManager(WiFiTransport& transport, QObject* parent = nullptr);

    void setConnectionHooks(ConnectionHooks hooks) { m_hooks = std::move(hooks); }
    // Awaited after each transfer, before the next one starts; `changedFiles` when the transfer
    // may have changed files on either side (it ran, whatever its outcome).
    void setAfterTransfer(std::function<QCoro::Task<void>(bool changedFiles)> after) { m_after = std::move(after); }

    TaskListModel* tasks() { return &m_tasks; }
    TransferQueue& queue() { return m_queue; }
    // A new task in the list, waiting.
    TransferTask* addTask(const QString& name, TransferTask::Direction direction, qint64 size, bool isSync = false);
    // Queues `operation` for `task`, bound to the phone connected now: if another phone (or none)
    // is connected when its turn comes, nothing is sent and the task fails.
    void enqueue(TransferTask* task, Operation operation);
    // Throws when the running transfer was cancelled, or when the phone it is for is no longer the
    // connected one: nothing of it may reach a phone connected meanwhile.
    void requireGoesOn() const;
    // Work of the running transfer that no request carries (hashing a folder here), stopped by a
    // cancel; null when there is none.
    void setAbandonRunningWork(std::function<void()> abandon) { m_abandonRunningWork = std::move(abandon); }
    // The check of what the running transfer moved: part of its result.
    void recordCheck(const VerifyOutcome& outcome);
    // Records the check of `item` and tells it (checkReported, and the diagnostic log); throws
    // instead when the running transfer was stopped: a cancelled transfer reports no check.
    void reportCheck(const VerifyOutcome& outcome, const QString& item);
    // What the jobs this manager runs work with: its transport, itself, its reports.
    TransferJobContext jobContext();
    // How far a file-by-file folder pull walks the phone's folders (tests make them small).
    void setFolderWalkLimits(TransferJobContext::FolderWalkLimits limits) { m_folderWalkLimits = limits; }

    // Stops a waiting or running transfer: a waiting one never starts; a running one stops its
    // request at once and ends failed with "已取消".
    void cancel(const QString& taskId);
    // Every unfinished transfer, the waiting ones first.
    void cancelAll();
    void clearFinished();
    TransferTask* taskWithId(const QString& taskId) const;

signals:
    // A transfer's check ended; `line` says how, for the user.
    void checkReported(const QString& line);
    // A transfer asked the phone for its free space.
    void phoneFreeSpaceSeen(qint64 free);

private:
    QCoro::Task<void> run(QPointer<TransferTask> task, Operation operation, quint64 session);
    QCoro::Task<void> after(bool changedFiles);
    void offerResume(TransferTask* task);

    WiFiTransport& m_transport;
    ConnectionHooks m_hooks;
    std::function<QCoro::Task<void>(bool)> m_after;
    TaskListModel m_tasks;
    TransferQueue m_queue;
    std::optional<quint64> m_runningSession; // the phone connection of the transfer under way
    QPointer<TransferTask> m_runningTask;
    bool m_runningCancelled = false;
    std::function<void()> m_abandonRunningWork;
    TransferJobContext::FolderWalkLimits m_folderWalkLimits;
};

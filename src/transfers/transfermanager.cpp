#include "transfermanager.h"

#include "common/languagemanager.h"
#include "common/zorvaneerror.h"
#include "transport/transporterror.h"
#include "transport/diagnostics.h"
#include "transport/wifitransport.h"

#include <QTimer>

namespace {

// The phone a transfer was for is no longer the connected one.
class PhoneReplacedError : public PlatformError
{
public:
    PhoneReplacedError() : PlatformError(localized("连接的手机已断开或已更换，此传输已停止")) { }
    ErrorKind failureKind() const override { return ErrorKind::notConnected; }
};

} // namespace

TransferManager::TransferManager(WiFiTransport& transport, QObject* parent) : QObject(parent), m_transport(transport)
{ }

TransferJobContext TransferManager::jobContext()
{
    const QPointer<TransferManager> self(this);
    return TransferJobContext{
        m_transport,
        *this,
        [self](const VerifyOutcome& outcome, const QString& item) {
            if (!self)
                throw TransportError::deviceNotConnected();
            self->reportCheck(outcome, item);
        },
        [self](qint64 free) {
            if (self)
                emit self->phoneFreeSpaceSeen(free);
        },
        m_folderWalkLimits,
    };
}

void TransferManager::reportCheck(const VerifyOutcome& outcome, const QString& item)
{
    requireGoesOn();
    recordCheck(outcome);
    const QString line = outcome.reportLine(item);
    Diagnostics::writeVerification(line);
    emit checkReported(line);
}

TransferTask* TransferManager::addTask(const QString& name, TransferTask::Direction direction, qint64 size, bool isSync)
{
    auto* task = new TransferTask(name, direction, size);
    if (isSync)
        task->markAsSync();
    m_tasks.append(task);
    return task;
}

void TransferManager::enqueue(TransferTask* task, Operation operation)
{
    const QPointer<TransferManager> self(this);
    const QPointer<TransferTask> queuedTask(task);
    const quint64 session = m_transport.connectionSerial();
    m_queue.enqueue([self, queuedTask, operation = std::move(operation), session]() -> QCoro::Task<void> {
        if (!self || !queuedTask)
            co_return;
        co_await self->run(queuedTask, operation, session);
    });
}

QCoro::Task<void> TransferManager::run(QPointer<TransferTask> task, Operation operation, quint64 session)
{
    const QPointer<TransferManager> self(this);
    if (task->isFinished())
        co_return;
    // A tunnel dropped since the last look is rebuilt before it is needed.
    if (m_hooks.hasCableTunnel() && m_hooks.isConnected() && session == m_transport.connectionSerial()) {
        auto healing = m_hooks.healCableTunnel(false);
        co_await healing;
        if (!self || !task)
            co_return;
    }
    // Cancelled while it waited.
    if (task->isFinished())
        co_return;
    if (!m_hooks.isConnected() || session != m_transport.connectionSerial()) {
        task->setFailed(localized("手机已断开，未执行此传输"), ErrorKind::notConnected);
        co_await after(false);
        co_return;
    }
    task->setRunning();

    // Pings keep the phone app from treating a long transfer's connection as idle.
    QTimer keepAlive;
    keepAlive.setInterval(m_transport.timings().keepAliveInterval);
    QObject::connect(&keepAlive, &QTimer::timeout, this, [self] {
        if (self)
            self->m_transport.pingIgnoringOutcome();
    });
    keepAlive.start();

    std::optional<QString> failure;
    ErrorKind failureKind = ErrorKind::other;
    m_runningSession = session;
    m_runningTask = task;
    m_runningCancelled = false;
    try {
        // Progress comes with every chunk and between files: where a transfer whose phone has
        // been replaced stops, the request under way included.
        const ProgressCallback progress = [self, task](double value) {
            if (self)
                self->requireGoesOn();
            if (task && task->status() == TransferTask::Status::running)
                task->setProgress(value);
        };
        co_await operation(progress);
    } catch (const std::exception& error) {
        failure = errorDescription(error);
        failureKind = errorKind(error);
    }
    if (!self || !task)
        co_return;
    m_runningSession.reset();
    m_runningTask.clear();

    if (m_runningCancelled) {
        // Whatever the operation made of it: the user asked for it to stop. Nothing is wrong with
        // the phone, so it is not pinged; an upload cut off or a folder half unpacked may have
        // changed files.
        m_runningCancelled = false;
        task->setFailed(CancelledError().description(), ErrorKind::cancelled);
        offerResume(task);
        co_await after(true);
        co_return;
    }

    if (!failure) {
        task->setSuccess();
        task->setProgress(1.0);
        co_await after(true);
        co_return;
    }

    task->setFailed(*failure, failureKind);
    offerResume(task);
    // A failed ping is what tells a vanished phone from a refused transfer.
    bool reachable = true;
    try {
        co_await m_transport.ping();
    } catch (const std::exception&) {
        reachable = false;
    }
    if (!self)
        co_return;
    if (!reachable && m_hooks.isConnected() && session == m_transport.connectionSerial()) {
        // A cable tunnel that vanished under the transfer is rebuilt; the transfer itself is not
        // repeated behind the user's back.
        bool healed = false;
        if (m_hooks.hasCableTunnel()) {
            auto healing = m_hooks.healCableTunnel(true);
            healed = co_await healing;
        }
        if (!self)
            co_return;
        if (healed) {
            if (task)
                task->setFailed(localized("传输中断：数据线通道已自动重建，请重新发起本次传输"), failureKind);
        } else if (m_hooks.isConnected() && session == m_transport.connectionSerial()) {
            m_hooks.declareLost();
        }
    }
    co_await after(false);
}

QCoro::Task<void> TransferManager::after(bool changedFiles)
{
    if (m_after) {
        auto refreshing = m_after(changedFiles);
        co_await refreshing;
    }
}

void TransferManager::recordCheck(const VerifyOutcome& outcome)
{
    if (m_runningTask)
        m_runningTask->setCheck(outcome);
}

void TransferManager::requireGoesOn() const
{
    if (m_runningCancelled)
        throw CancelledError();
    if (m_runningSession && *m_runningSession != m_transport.connectionSerial())
        throw PhoneReplacedError();
}

void TransferManager::offerResume(TransferTask* task)
{
    // A folder transfer that stopped part way is taken up by a sync: only what is missing or
    // different goes. A row that already offers something else (a full transfer) keeps it.
    if (task->folderPair() && task->followUp() == TransferTask::FollowUp::none)
        task->setFollowUp(TransferTask::FollowUp::resume);
}

TransferTask* TransferManager::taskWithId(const QString& taskId) const
{
    for (TransferTask* task : m_tasks.tasks()) {
        if (task->idText() == taskId)
            return task;
    }
    return nullptr;
}

void TransferManager::clearFinished()
{
    m_tasks.removeIf([](const TransferTask* task) { return task->isFinished(); });
}

void TransferManager::cancel(const QString& taskId)
{
    TransferTask* task = taskWithId(taskId);
    if (!task || task->isFinished())
        return;
    if (task == m_runningTask) {
        if (m_runningCancelled)
            return;
        m_runningCancelled = true;
        m_transport.cancelTransferRequests();
        if (m_abandonRunningWork)
            m_abandonRunningWork();
    } else if (task->status() == TransferTask::Status::waiting) {
        // Its turn comes and passes without a request.
        task->setFailed(CancelledError().description(), ErrorKind::cancelled);
    }
}

void TransferManager::cancelAll()
{
    // Waiting ones first: the running one's end would otherwise start the next.
    const QList<TransferTask*> tasks = m_tasks.tasks();
    for (TransferTask* task : tasks) {
        if (task != m_runningTask)
            cancel(task->idText());
    }
    if (m_runningTask)
        cancel(m_runningTask->idText());
}

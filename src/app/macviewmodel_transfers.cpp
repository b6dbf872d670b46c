// Starting transfers (each file a job of the engine), check reports and relisting after transfers.
#include "app/macviewmodel.h"

#include "transfers/filepulljob.h"
#include "transfers/filepushjob.h"
#include "transfers/phonetreepaths.h"
#include "transfers/spacecheck.h"
#include "transfers/transferverification.h"
#include "transport/diagnostics.h"
#include "transport/remotepath.h"
#include "transport/transporterror.h"
#include "common/zorvaneerror.h"
#include "common/languagemanager.h"
#include "common/texttemplate.h"
#include "common/visibletext.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {

// While more transfers wait behind, the panes are listed again at most this often: a batch of
// hundreds of small pushes must not relist a large folder after every one of them.
constexpr qint64 batchReloadInterval = 1000;

template <typename Items>
QList<TransferEntry> selectedInOrder(const Items& entries, const QStringList& selection)
{
    const QSet<QString> wanted(selection.begin(), selection.end());
    QList<TransferEntry> picked;
    for (const TransferEntry& entry : entries) {
        if (wanted.contains(entry.id))
            picked << entry;
    }
    return picked;
}

} // namespace

void MacViewModel::pushSelected()
{
    const QList<TransferEntry> picked = selectedInOrder(m_localItems.entries(), m_selectedLocal);
    if (picked.isEmpty() || !m_session.device())
        return;
    for (const TransferEntry& entry : picked) {
        if (entry.isDirectory)
            pushDirectory(entry);
        else
            pushFile(entry);
    }
    setSelectedLocal({});
}

void MacViewModel::pullSelected()
{
    const QList<TransferEntry> picked = selectedInOrder(m_remoteItems.entries(), m_selectedRemote);
    if (picked.isEmpty() || !m_session.device())
        return;
    pull(picked);
    setSelectedRemote({});
}

void MacViewModel::pushURLs(const QStringList& paths)
{
    if (!m_session.device())
        return;
    for (const QString& dropped : paths) {
        const QString path = normalizedPath(dropped);
        const QFileInfo info(path);
        TransferEntry entry;
        entry.id = path;
        entry.name = info.fileName();
        entry.isDirectory = info.isDir();
        entry.size = info.isFile() ? info.size() : 0;
        entry.source = TransferEntry::Source::local;
        entry.url = path;
        if (entry.isDirectory)
            pushDirectory(entry);
        else
            pushFile(entry);
    }
}

void MacViewModel::pull(const QList<TransferEntry>& entries)
{
    for (const TransferEntry& entry : entries) {
        if (entry.isDirectory)
            pullDirectory(entry);
        else
            pullFile(entry);
    }
}

void MacViewModel::pushFile(const TransferEntry& entry)
{
    if (!entry.url)
        return;
    // Fixed now: opening another phone folder later does not move a queued push.
    const QString target = RemotePath::join(m_remotePath, entry.name);
    const QString localPath = *entry.url;
    TransferTask* task = m_transfers.addTask(entry.name, TransferTask::Direction::push, entry.size);
    auto job = std::make_shared<FilePushJob>(jobContext(), localPath, target, entry.size, entry.name);
    m_transfers.enqueue(task, [job](ProgressCallback progress) { return job->run(std::move(progress)); });
}

void MacViewModel::pullFile(const TransferEntry& entry)
{
    if (!m_localDirectory || !m_session.device())
        return;
    const QString target = QDir(*m_localDirectory).filePath(entry.name);
    TransferTask* task = m_transfers.addTask(entry.name, TransferTask::Direction::pull, entry.size);
    auto job = std::make_shared<FilePullJob>(jobContext(), entry.id, entry.name, entry.size, target);
    m_transfers.enqueue(task, [job](ProgressCallback progress) { return job->run(std::move(progress)); });
}

TransferJobContext MacViewModel::jobContext()
{
    const QPointer<MacViewModel> self(this);
    return TransferJobContext{
        m_session.transport(),
        m_transfers,
        [self](const VerifyOutcome& outcome, const QString& item) {
            if (!self)
                throw TransportError::deviceNotConnected();
            self->reportVerification(outcome, item);
        },
        [self](qint64 free) {
            if (self)
                self->m_session.noteFreeSpace(free);
        },
        m_folderWalkLimits,
    };
}

QCoro::Task<void> MacViewModel::reloadPanesAfterTransfers(bool changedFiles)
{
    m_panesOutdated = m_panesOutdated || changedFiles;
    if (!m_panesOutdated)
        co_return;
    const bool moreBehind = m_transfers.queue().hasWaiting();
    if (moreBehind && m_lastTransferReload.isValid() && !m_lastTransferReload.hasExpired(batchReloadInterval))
        co_return;
    m_panesOutdated = false;
    m_lastTransferReload.start();
    const QPointer<MacViewModel> self(this);
    if (m_session.device())
        co_await reloadRemote();
    if (self)
        co_await reloadLocalDirectoryInBackground();
}

void MacViewModel::clearFinishedTasks()
{
    m_transfers.clearFinished();
}

void MacViewModel::cancelTask(const QString& taskId)
{
    m_transfers.cancel(taskId);
}

void MacViewModel::cancelAllTasks()
{
    m_transfers.cancelAll();
}

void MacViewModel::reportVerification(const VerifyOutcome& outcome, const QString& item)
{
    // A cancelled transfer reports no check, whatever the check found.
    m_transfers.requireGoesOn();
    m_transfers.recordCheck(outcome);
    const QString line = outcome.reportLine(item);
    Diagnostics::writeVerification(line);
    m_verificationResults << line;
    while (m_verificationResults.size() > maxVerificationResults)
        m_verificationResults.removeFirst();
    emit verificationResultsChanged();
}

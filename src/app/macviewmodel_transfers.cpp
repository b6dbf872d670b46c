// Transfers of what the panes show, and check reports.
#include "app/macviewmodel.h"

#include <QSet>

namespace {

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
    const QList<TransferEntry> picked = selectedInOrder(m_computer.items()->entries(), m_selectedLocal);
    if (picked.isEmpty() || !m_session.device())
        return;
    for (const TransferEntry& entry : picked) {
        if (entry.url)
            m_requests.push(*entry.url, m_phoneBrowser.path());
    }
    setSelectedLocal({});
}

void MacViewModel::pullSelected()
{
    const QList<TransferEntry> picked = selectedInOrder(m_phoneBrowser.items()->entries(), m_selectedRemote);
    if (picked.isEmpty() || !m_session.device())
        return;
    pull(picked);
    setSelectedRemote({});
}

void MacViewModel::pushURLs(const QStringList& paths)
{
    if (!m_session.device())
        return;
    for (const QString& dropped : paths)
        m_requests.push(normalizedPath(dropped), m_phoneBrowser.path());
}

void MacViewModel::pull(const QList<TransferEntry>& entries)
{
    if (!m_computer.folder() || !m_session.device())
        return;
    for (const TransferEntry& entry : entries)
        m_requests.pull(entry, *m_computer.folder());
}

void MacViewModel::noteCheck(const QString& line)
{
    m_verificationResults << line;
    while (m_verificationResults.size() > maxVerificationResults)
        m_verificationResults.removeFirst();
    emit verificationResultsChanged();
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

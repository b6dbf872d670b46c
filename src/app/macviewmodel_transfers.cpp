// Transfers of what the panes show, and check reports.
#include "app/macviewmodel.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// Entries come back in listing order, not selection order: with a listing a, b, c and a selection
// [c, a] the result is [a, c]; ids not in the listing are ignored and repeated ids add nothing.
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
    QStringList paths;
    for (const TransferEntry& entry : picked) {
        // Only entries with a URL can be pushed; others are silently dropped from the batch.
        if (entry.url)
            paths << *entry.url;
    }
    pushPaths(paths);
    // The selection is cleared as soon as the question is raised, whatever is later answered.
    setSelectedLocal({});
}

void MacViewModel::pushPaths(const QStringList& paths)
{
    // The phone may ignore case in names: an item differing only in case would replace one.
    QSet<QString> listed;
    // Names are case-folded on both sides, so a local "Photo.JPG" is flagged as existing when the
    // phone lists "photo.jpg".
    for (const TransferEntry& entry : m_phoneBrowser.items()->entries())
        listed.insert(entry.name.toCaseFolded());
    QList<ExistingItemsQuestion::Item> items;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        items << ExistingItemsQuestion::Item{info.fileName(), info.isDir(),
                                             listed.contains(info.fileName().toCaseFolded())};
    }
    // The phone folder is captured now, so browsing elsewhere while the question is open does not
    // change where the items go.
    const QString folder = m_phoneBrowser.path();
    transferAsking(items, true, [this, paths, folder](qsizetype index, ExistingTarget choice) {
        // The index is the position in paths, matching the order items were built in.
        m_requests.push(paths[index], folder, choice);
    });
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
    QStringList normalized;
    // Dropped URLs and paths are normalized before the existing-item check compares their file
    // names.
    for (const QString& dropped : paths)
        normalized << normalizedPath(dropped);
    pushPaths(normalized);
}

void MacViewModel::pull(const QList<TransferEntry>& entries)
{
    if (!m_computer.folder() || !m_session.device())
        return;
    const QString folder = *m_computer.folder();
    QList<ExistingItemsQuestion::Item> items;
    for (const TransferEntry& entry : entries) {
        const QFileInfo there(QDir(folder).filePath(entry.name));
        // A symlink counts as existing even when its target is missing, since exists() follows the
        // link and reports false for a broken one.
        items << ExistingItemsQuestion::Item{entry.name, entry.isDirectory, there.exists() || there.isSymLink()};
    }
    transferAsking(items, false, [this, entries, folder](qsizetype index, ExistingTarget choice) {
        m_requests.pull(entries[index], folder, choice);
    });
}

void MacViewModel::transferAsking(QList<ExistingItemsQuestion::Item> items, bool toPhone,
                                  std::function<void(qsizetype index, ExistingTarget choice)> start)
{
    // One question at a time: a second action while one is asked about waits for no one; the
    // earlier one is dropped, as its dialog would be covered.
    m_pendingTransfer = PendingTransfer{ExistingItemsQuestion(std::move(items)), toPhone, std::move(start)};
    // Starts at once if the question is already settled; otherwise the transfer waits for
    // answerExistingItem.
    startPendingTransferIfSettled();
    emit existingItemChanged();
}

void MacViewModel::startPendingTransferIfSettled()
{
    if (!m_pendingTransfer || !m_pendingTransfer->question.isSettled())
        return;
    // The pending transfer is taken out before starting, so the prompt is gone and a late answer
    // finds nothing to act on.
    const PendingTransfer pending = *std::exchange(m_pendingTransfer, std::nullopt);
    for (qsizetype i = 0; i < pending.question.size(); ++i) {
        const ExistingTarget choice = pending.question.choiceFor(i);
        // Skipped in the window means left out: no row for what was not sent.
        if (choice != ExistingTarget::skip)
            pending.start(i, choice);
    }
}

ExistingItemPrompt MacViewModel::existingItemPrompt() const
{
    if (!m_pendingTransfer)
        return {};
    return ExistingItemPrompt::of(m_pendingTransfer->question, m_pendingTransfer->toPhone);
}

void MacViewModel::answerExistingItem(const QString& choice, bool forAllRemaining)
{
    if (!m_pendingTransfer)
        return;
    // Any text other than "skip" or "keepBoth", including an empty string, is taken as replace.
    const ExistingTarget answer = choice == QLatin1String("skip")       ? ExistingTarget::skip
                                  : choice == QLatin1String("keepBoth") ? ExistingTarget::keepBoth
                                                                        : ExistingTarget::replace;
    m_pendingTransfer->question.answer(answer, forAllRemaining);
    startPendingTransferIfSettled();
    emit existingItemChanged();
}

void MacViewModel::dropExistingItemQuestion()
{
    if (!m_pendingTransfer)
        return;
    // Dropping the question starts nothing for any of its items.
    m_pendingTransfer.reset();
    emit existingItemChanged();
}

void MacViewModel::noteCheck(const QString& line)
{
    m_verificationResults << line;
    // Only the newest maxVerificationResults lines are kept; with a limit of 3 and three lines
    // held, a fourth removes the oldest.
    while (m_verificationResults.size() > maxVerificationResults)
        m_verificationResults.removeFirst();
    emit verificationResultsChanged();
}

void MacViewModel::clearFinishedTasks()
{
    // Clearing and cancelling are left to the transfer queue, which owns the tasks.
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

// Starting transfers, the task runner and the free-space check.
#include "app/macviewmodel.h"

#include "transfers/transferverification.h"
#include "transport/diagnostics.h"
#include "transport/remotepath.h"
#include "transport/transporterror.h"
#include "common/zorvaneerror.h"
#include "common/bytecountformat.h"
#include "common/languagemanager.h"
#include "common/texttemplate.h"
#include "common/visibletext.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStorageInfo>
#include <QTimer>

#include <cstdio>

namespace {

constexpr qint64 spaceMargin = 64LL * 1024 * 1024;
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

// The phone's digest of a file being pulled; once it is known to offer none, ours is not made
// either.
QCoro::Task<TransferVerification::PhoneFile> askPhoneDigest(WiFiTransport& transport, QString remotePath,
                                                            FileDigest::Stream& ours)
{
    auto asking = TransferVerification::askPhoneFile(transport, remotePath);
    const TransferVerification::PhoneFile answer = co_await asking;
    if (!answer.digest && !answer.requestError)
        ours.stop();
    co_return answer;
}

} // namespace

void MacViewModel::requireSafeEntryName(const QString& name)
{
    if (!RemotePath::isSafeName(name))
        throw TransportError::operationFailed(
            localizedFormat("手机端给出的名称「%@」不安全（可能指向所选文件夹之外），已拒绝写入本机", {name}));
}

void MacViewModel::pushSelected()
{
    const QList<TransferEntry> picked = selectedInOrder(m_localItems.entries(), m_selectedLocal);
    if (picked.isEmpty() || !m_device)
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
    if (picked.isEmpty() || !m_device)
        return;
    pull(picked);
    setSelectedRemote({});
}

void MacViewModel::pushURLs(const QStringList& paths)
{
    if (!m_device)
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
    m_transfers.enqueue(task, [this, entry, localPath, target](ProgressCallback progress) -> QCoro::Task<void> {
        co_await preflightSpace(entry.size, true, entry.name);
        m_transfers.requireGoesOn();
        const WiFiTransport::SentFile sent = co_await m_wifiTransport.pushFile(localPath, target, progress);
        m_transfers.requireGoesOn();
        const VerifyOutcome outcome = co_await TransferVerification::verifyFile(m_wifiTransport, sent, target);
        reportVerification(outcome, entry.name);
    });
}

void MacViewModel::pullFile(const TransferEntry& entry)
{
    if (!m_localDirectory || !m_device)
        return;
    const QString target = QDir(*m_localDirectory).filePath(entry.name);
    TransferTask* task = m_transfers.addTask(entry.name, TransferTask::Direction::pull, entry.size);
    m_transfers.enqueue(task, [this, entry, target](ProgressCallback progress) -> QCoro::Task<void> {
        // The name came from the phone: it must not lead out of the chosen folder.
        requireSafeEntryName(entry.name);
        co_await preflightSpace(entry.size, false, entry.name, target);
        // Once the phone has agreed to send the file it is asked for its digest as well, so it
        // hashes while the file travels; ours is made from the bytes as they are written. A pull
        // leaves the phone's file as it was.
        FileDigest::Stream written;
        std::optional<QCoro::Task<TransferVerification::PhoneFile>> asking;
        WiFiTransport::PullWatch watch;
        watch.written = &written;
        // Held under its temporary name until its digest is known to be the phone's: bytes that
        // fail the check never take the place of the user's file.
        watch.placement = WiFiTransport::PullWatch::Placement::hold;
        watch.accepted = [&] {
            if (!asking)
                asking.emplace(askPhoneDigest(m_wifiTransport, entry.id, written));
        };
        std::exception_ptr failure;
        std::unique_ptr<PartFile> held;
        try {
            const std::optional<qint64> expected = entry.size;
            held = co_await m_wifiTransport.pullFile(entry.id, target, expected, progress, watch);
        } catch (...) {
            failure = std::current_exception();
        }
        TransferVerification::PhoneFile phone;
        if (asking) {
            auto& pending = *asking;
            phone = co_await pending;
        }
        if (failure)
            std::rethrow_exception(failure);
        m_transfers.requireGoesOn();
        // A phone busy with the download may have turned the question away (or let it wait too
        // long): asked again now that it is free, before anything is blamed on the file.
        if (phone.requestError) {
            auto again = askPhoneDigest(m_wifiTransport, entry.id, written);
            phone = co_await again;
            m_transfers.requireGoesOn();
        }
        const VerifyOutcome outcome = TransferVerification::compareFile(written.finish(), phone);
        settleCheckedFile(std::move(held), outcome, entry.name);
    });
}

void MacViewModel::settleCheckedFile(std::unique_ptr<PartFile> held, const VerifyOutcome& outcome, const QString& name)
{
    m_transfers.requireGoesOn();
    // Placed once checked, or when the phone offers no digest to check with (as ever, reported
    // unchecked); an unconfirmed file never replaces one the user has.
    const bool hadFile = held && QFileInfo::exists(held->target());
    const bool unconfirmed = outcome.kind == VerifyOutcome::Kind::mismatch
                             || (outcome.kind == VerifyOutcome::Kind::requestFailed && hadFile);
    if (held && !unconfirmed)
        held->place();
    held.reset();
    reportVerification(outcome, name);
    if (!unconfirmed)
        return;
    const char* text = hadFile ? "「%@」未能确认与手机上的相同，电脑上原来的版本保持不变"
                               : "「%@」未能确认与手机上的相同，没有保存到电脑上";
    throw CheckFailedError(localizedFormat(text, {visibleText(name)}));
}

QCoro::Task<void> MacViewModel::preflightSpace(qint64 needed, bool onDevice, QString itemName, QString localTarget)
{
    if (needed <= 0)
        co_return;
    if (onDevice) {
        // The figure of this moment: earlier transfers in the queue have used up space since the
        // phone was connected.
        const QPointer<MacViewModel> alive(this);
        const std::optional<qint64> asked = co_await m_wifiTransport.currentStorageFree();
        if (!alive)
            throw TransportError::deviceNotConnected();
        std::optional<qint64> free = asked;
        if (asked && m_device && m_device->storageFree != asked) {
            DeviceInfo refreshed = *m_device;
            refreshed.storageFree = asked;
            assign(m_device, std::optional<DeviceInfo>(refreshed), &MacViewModel::deviceChanged);
        }
        if (free && *free < needed + spaceMargin)
            throw TransportError::operationFailed(
                // When the margin decides, it is named: "needs 4 bytes, 5 MB left" reads as a contradiction.
                *free >= needed
                    ? localizedFormat(
                        "手机可用空间不足：「%@」需要 %@，另需保留 %@ 余量，手机仅剩 %@。请先在手机端清理空间后重试",
                        {itemName, formatByteCount(needed), formatByteCount(spaceMargin), formatByteCount(*free)})
                    : localizedFormat("手机可用空间不足：「%@」需要 %@，手机仅剩 %@。请先在手机端清理空间后重试",
                                      {itemName, formatByteCount(needed), formatByteCount(*free)}));
        co_return;
    }
    requireLocalSpace(needed, itemName, localTarget);
}

void MacViewModel::requireLocalSpace(qint64 needed, const QString& itemName, const QString& localTarget) const
{
    // The volume the pull writes to, fixed when it was requested, not the folder shown now.
    const QString target = localTarget.isEmpty() ? m_localDirectory.value_or(QDir::homePath()) : localTarget;
    // A pull's target folder may not have been made yet: its nearest existing folder tells.
    const QFileInfo existing = nearestExisting(target);
    const QStorageInfo volume(existing.isDir() ? existing.absoluteFilePath() : existing.absolutePath());
    if (!volume.isValid())
        return;
    const qint64 available = volume.bytesAvailable();
    if (available >= 0 && available < needed + spaceMargin)
        throw TransportError::operationFailed(
            available >= needed ? localizedFormat(
                "PC 磁盘可用空间不足：「%@」需要 %@，另需保留 %@ 余量，磁盘仅剩 %@。请先清理磁盘后重试",
                {itemName, formatByteCount(needed), formatByteCount(spaceMargin), formatByteCount(available)})
                                : localizedFormat("PC 磁盘可用空间不足：「%@」需要 %@，磁盘仅剩 %@。请先清理磁盘后重试",
                                                  {itemName, formatByteCount(needed), formatByteCount(available)}));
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
    if (m_device)
        co_await reloadRemote();
    if (self)
        co_await reloadLocalDirectoryInBackground();
}

void MacViewModel::declareConnectionLost()
{
    const bool overCable = m_wifiTransport.connectionKind() == WiFiTransport::ConnectionKind::adbTunnel;
    // The address is no longer a phone of ours: nothing queued may spend a watchdog on it.
    m_wifiTransport.disconnect();
    assign(m_device, std::optional<DeviceInfo>(), &MacViewModel::deviceChanged);
    assign(m_connectedViaUSB, false, &MacViewModel::connectedViaUSBChanged);
    if (overCable)
        assign(m_remoteErrorMessage, localized("数据线通道已断开：请确认手机端 Zorvane 仍在前台运行，然后重新连接。"),
               &MacViewModel::remoteErrorMessageChanged);
    else
        assign(m_wifiErrorMessage, localized("WiFi 连接已断开（手机可能锁屏或退出了 Zorvane），请重新从菜单连接"),
               &MacViewModel::wifiErrorMessageChanged);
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
    emit transferVerified(item, outcome);
}

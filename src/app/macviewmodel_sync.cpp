// Folder sync: compare the two sides' digests, send only what is missing or different, check it,
// and remove what is extra only when asked and only once the check has passed.
#include "app/macviewmodel.h"

#include "common/filedigest.h"
#include "common/languagemanager.h"
#include "common/offthread.h"
#include "common/systemreason.h"
#include "common/texttemplate.h"
#include "common/visibletext.h"
#include "common/zorvaneerror.h"
#include "transfers/folderpushjob.h"
#include "transfers/phonetreepaths.h"
#include "transfers/transferverification.h"
#include "transport/diagnostics.h"
#include "transport/partfile.h"
#include "transport/remotepath.h"
#include "transport/transporterror.h"

#include <QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

#include <unistd.h>

using FolderSync::Direction;

namespace {

// Up to this many files sent, the phone is asked for each one's digest; beyond it, once for the
// whole folder (which costs the phone a read of every file in it).
constexpr qsizetype perFileCheckLimit = 200;

struct LocalFolder
{
    QList<TarArchive::TarStreamSource::Entry> entries;
    FolderSync::DigestMap digests;
    qint64 bytes = 0; // of all its files
};

// The folder walked as a folder push walks it (no hidden items, links, pipes or "__MACOSX"), every
// file hashed. Blocking: for the thread pool. A folder that is not there is empty.
LocalFolder readLocalFolder(const QString& root, const std::atomic<bool>* abandon)
{
    LocalFolder folder;
    if (!QFileInfo(root).isDir())
        return folder;
    folder.entries = TarArchive::TarStreamSource::plan(root);
    for (const auto& entry : std::as_const(folder.entries)) {
        if (entry.isDir)
            continue;
        if (abandon && abandon->load())
            break;
        const QString path = QFile::decodeName(entry.path);
        const std::optional<QString> digest = FileDigest::sha256Hex(path, abandon);
        if (!digest) {
            if (abandon && abandon->load())
                break;
            // Left out, it would pass for a file the other side has extra.
            throw LocalDiskError(localizedFormat("无法读取本机文件：%@", {path}));
        }
        const QString name = entry.name();
        folder.digests.add(name, *digest);
        folder.bytes += entry.size;
    }
    return folder;
}

QString kindClashText(const QString& path, bool fileHere);

// The walk of the whole folder cut down to the files to send and the folders holding them (the
// folder itself first).
QList<TarArchive::TarStreamSource::Entry> entriesToSend(const QList<TarArchive::TarStreamSource::Entry>& walked,
                                                        const QStringList& toSend)
{
    const QSet<QString> files(toSend.begin(), toSend.end());
    const QStringList holding = FolderSync::foldersHolding(toSend);
    const QSet<QString> folders(holding.begin(), holding.end());
    QList<TarArchive::TarStreamSource::Entry> wanted;
    for (const auto& entry : walked) {
        const QString name = entry.name();
        if (name.isEmpty() || (entry.isDir ? folders.contains(name) : files.contains(name)))
            wanted << entry;
    }
    return wanted;
}

// A pulled file goes only where a folder of the user's own is, or nothing: no link on the way is
// followed, and a folder or a special file at its place is not replaced. False when nothing is
// there yet.
void requirePlainPathBelow(const QString& root, const QString& relative)
{
    const QStringList names = relative.split(QLatin1Char('/'));
    QString path = root;
    for (qsizetype i = 0; i < names.size(); ++i) {
        path = QDir(path).filePath(names[i]);
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            return;
        const bool last = i + 1 == names.size();
        if (info.isSymLink())
            throw LocalDiskError(PartFile::linkInTheWayText(path));
        if (last && info.isDir())
            throw TransportError::operationFailed(kindClashText(relative, false));
        if (!last && info.isFile())
            throw TransportError::operationFailed(kindClashText(QStringList(names.first(i + 1)).join(u'/'), true));
        if (last ? !info.isFile() : !info.isDir())
            throw LocalDiskError(localizedFormat("本机「%@」是特殊文件，同步不会替换它", {path}));
    }
}

// `path` is a file on this computer and a folder on the phone (or the other way round).
QString kindClashText(const QString& path, bool fileHere)
{
    return fileHere ? localizedFormat("「%@」在电脑上是文件，在手机上是文件夹：同步已停止，两边都没有改动",
                                      {visibleText(path)})
                    : localizedFormat("「%@」在电脑上是文件夹，在手机上是文件：同步已停止，两边都没有改动",
                                      {visibleText(path)});
}

QString cannotCompareText(Direction direction)
{
    return direction == Direction::toPhone
               ? localized("手机端未提供哈希接口，无法比较两边的文件，同步没有进行；可改为完整推送")
               : localized("手机端未提供哈希接口，无法比较两边的文件，同步没有进行；可改为完整拉取");
}

} // namespace

TransferTask::FolderPair MacViewModel::folderPairFor(bool toPhone, const QString& localRoot, const QString& remoteRoot,
                                                     bool removeExtras) const
{
    TransferTask::FolderPair pair;
    pair.toPhone = toPhone;
    pair.localRoot = localRoot;
    pair.remoteRoot = remoteRoot;
    pair.removeExtras = removeExtras;
    if (m_device) {
        pair.phoneId = m_device->id;
        pair.phoneName = m_device->name;
    }
    return pair;
}

void MacViewModel::syncLocalFolderToPhone(const QString& localPath, bool removeExtras)
{
    const QString root = normalizedPath(localPath);
    if (!m_device || !QFileInfo(root).isDir())
        return;
    // Fixed now, as for a push: the phone's current folder receives it.
    syncFolder(Direction::toPhone, root, RemotePath::join(m_remotePath, QFileInfo(root).fileName()), removeExtras);
}

void MacViewModel::syncRemoteFolderToComputer(const QString& entryId, bool removeExtras)
{
    if (!m_device || !m_localDirectory)
        return;
    const QString remoteRoot = RemotePath::trimmed(entryId);
    syncFolder(Direction::toComputer, QDir(*m_localDirectory).filePath(RemotePath::nameOf(remoteRoot)), remoteRoot,
               removeExtras);
}

void MacViewModel::syncFolder(Direction direction, QString localRoot, QString remoteRoot, bool removeExtras)
{
    if (!m_device)
        return;
    const bool toPhone = direction == Direction::toPhone;
    localRoot = normalizedPath(localRoot);
    remoteRoot = RemotePath::trimmed(remoteRoot);
    // The cabin's root has no name of its own.
    const QString name =
        toPhone ? QFileInfo(localRoot).fileName()
                : (remoteRoot == QLatin1String("/") ? localized("文件舱") : RemotePath::nameOf(remoteRoot));
    TransferTask* created =
        m_transfers.addTask(name, toPhone ? TransferTask::Direction::push : TransferTask::Direction::pull, 0, true);
    created->setFolderPair(folderPairFor(toPhone, localRoot, remoteRoot, removeExtras));
    const QPointer<TransferTask> task(created);
    m_transfers.enqueue(created, [=, this](ProgressCallback progress) {
        return runFolderSync(task, name, direction, localRoot, remoteRoot, removeExtras, progress);
    });
}

QCoro::Task<void> MacViewModel::runFolderSync(QPointer<TransferTask> task, QString name, Direction direction,
                                              QString localRoot, QString remoteRoot, bool removeExtras,
                                              ProgressCallback progress)
{
    const bool toPhone = direction == Direction::toPhone;
    // A name from the phone becomes a folder here: it must not lead out of the chosen one.
    if (!toPhone && remoteRoot != QLatin1String("/"))
        PhoneTreePaths::requireSafeName(name);
    if (task)
        task->setStage(localized("比较中…"));
    const auto endStage = qScopeGuard([task] {
        if (task)
            task->setStage({});
    });
    QElapsedTimer comparing;
    comparing.start();
    const SyncComparison found = co_await compareFolders(direction, localRoot, remoteRoot);
    if (task)
        task->setStage({});
    Diagnostics::writeDiagnostic(
        QStringLiteral("syncFolder compared local=%1 remote=%2 compareMs=%3 toSend=%4 bytesToSend=%5 same=%6 extras=%7")
            .arg(localRoot, remoteRoot)
            .arg(comparing.elapsed())
            .arg(found.comparison.toSend.size())
            .arg(found.bytesToSend)
            .arg(found.comparison.same)
            .arg(found.comparison.extras.size()));
    if (!found.comparable) {
        // Sizes and times would be a guess; the user chooses the full transfer instead.
        if (task)
            task->setFollowUp(TransferTask::FollowUp::fullTransfer);
        throw TransportError::operationFailed(cannotCompareText(direction));
    }
    const FolderSync::Comparison& comparison = found.comparison;
    if (task)
        task->setSize(found.bytesToSend);
    co_await preflightSpace(found.bytesToSend, toPhone, name, localRoot);
    m_transfers.requireGoesOn();

    // The files found the same a moment ago count as checked; what is sent is checked anew.
    VerifyOutcome outcome = VerifyOutcome::passed();
    if (!comparison.toSend.isEmpty()) {
        if (toPhone)
            outcome = co_await sendChangedToPhone(found, localRoot, remoteRoot, progress);
        else
            outcome = co_await fetchChangedFromPhone(found, localRoot, remoteRoot, progress);
    }
    reportVerification(outcome, name);

    FolderSync::Outcome result;
    result.direction = direction;
    result.sent = comparison.toSend.size();
    result.bytesSent = found.bytesToSend;
    result.same = comparison.same;
    result.bytesSaved = found.bytesSame;
    result.extras = comparison.extras;
    QStringList removalFailures;
    if (removeExtras && !comparison.extras.isEmpty()) {
        // Never before the copy is known good: a failed check keeps every file.
        if (outcome.kind == VerifyOutcome::Kind::passed) {
            removalFailures = co_await removeExtraFiles(direction, comparison.extras, localRoot, remoteRoot);
            result.extrasRemoved = removalFailures.isEmpty();
        } else {
            result.removalHeldBack = true;
        }
    }
    if (task)
        task->setSummary(FolderSync::summaryLine(result));
    // Files fetched with other bytes than the phone's digest were not put in place.
    if (!toPhone && outcome.kind == VerifyOutcome::Kind::mismatch)
        throw TransportError::operationFailed(
            localizedFormat("有文件未通过 SHA-256 校验（%@），电脑上原来的版本保持不变", {outcome.detail}));
    if (!removalFailures.isEmpty())
        throw TransportError::operationFailed(
            localizedFormat("已同步，但 %ld 个多出的文件未能删除（如 %@）",
                            {qlonglong(removalFailures.size()), removalFailures.first()}));
}

QCoro::Task<MacViewModel::SyncComparison> MacViewModel::compareFolders(Direction direction, QString localRoot,
                                                                       QString remoteRoot)
{
    const bool toPhone = direction == Direction::toPhone;
    if (toPhone && !QFileInfo(localRoot).isDir())
        throw LocalDiskError(localizedFormat("本机没有这个文件夹：%@", {localRoot}));
    if (!toPhone)
        requireFolderCanBeMade(localRoot);

    // Both sides at once: this computer hashes on the thread pool while the phone is asked.
    const auto abandon = std::make_shared<std::atomic<bool>>(false);
    auto reading = startOffThread([localRoot, abandon] { return readLocalFolder(localRoot, abandon.get()); });
    // However the comparison ends, the hashing ends with it; a cancel ends it at once.
    m_transfers.setAbandonRunningWork([abandon] { abandon->store(true); });
    const auto stopReading = qScopeGuard([this, abandon] {
        abandon->store(true);
        m_transfers.setAbandonRunningWork(nullptr);
    });

    SyncComparison found;
    std::optional<DigestTree> phone = co_await m_wifiTransport.remoteTreeSHA256(remoteRoot);
    m_transfers.requireGoesOn();
    bool phoneHasFolder = true;
    if (!phone) {
        // No digests: the phone offers none, or the folder is not there (yet).
        std::exception_ptr listingFailure;
        QString listingText;
        try {
            co_await m_wifiTransport.listDirectory(remoteRoot);
        } catch (const std::exception& error) {
            listingFailure = std::current_exception();
            listingText = errorDescription(error);
        }
        m_transfers.requireGoesOn();
        if (!listingFailure) {
            found.comparable = false;
            co_return found;
        }
        // Toward the phone a folder it lacks simply receives everything; from it, there is
        // nothing to sync.
        if (!listingText.contains(QLatin1String("404")))
            std::rethrow_exception(listingFailure);
        if (!toPhone)
            throw TransportError::operationFailed(localizedFormat("手机上没有文件夹「%@」", {visibleText(remoteRoot)}));
        phone.emplace();
        phoneHasFolder = false;
    }

    LocalFolder local = resultOf(co_await reading);
    reading = {}; // the future holds a copy of the walk: for a million files, hundreds of MB
    // An abandoned walk is incomplete: it must not pass for the folder.
    m_transfers.requireGoesOn();
    // Its paths name files to write or remove on either side: read one way, and none may lead out
    // of the folder (checked before the hidden ones are left out).
    const DigestTree phoneMap =
        PhoneTreePaths::align(*phone, local.digests, RemotePath::nameOf(remoteRoot), TransferVerification::isWalked);
    phone.reset();

    const FolderSync::DigestMap& sending = toPhone ? local.digests : phoneMap;
    found.comparison =
        toPhone ? FolderSync::compare(local.digests, phoneMap) : FolderSync::compare(phoneMap, local.digests);
    for (const QString& path : std::as_const(found.comparison.toSend)) {
        if (const std::optional<DigestTree::Entry> entry = sending.find(path))
            found.sendingDigests.add(entry->pathUtf8(), entry->digest());
    }
    // Every file here is found the same, or is to be sent, or is extra: only the sizes of the
    // latter are looked up (a map of a million paths would cost more than the walk itself).
    QHash<QString, qint64> localSizes;
    {
        QSet<QString> wanted(found.comparison.toSend.begin(), found.comparison.toSend.end());
        for (const QString& path : std::as_const(found.comparison.extras))
            wanted.insert(path);
        for (const auto& entry : std::as_const(local.entries)) {
            if (entry.isDir)
                continue;
            const QString name = entry.name();
            if (wanted.contains(name))
                localSizes.insert(name, entry.size);
        }
    }
    found.bytesSame = local.bytes;
    for (auto it = localSizes.cbegin(); it != localSizes.cend(); ++it)
        found.bytesSame -= it.value();
    if (toPhone)
        found.localEntries = entriesToSend(local.entries, found.comparison.toSend);
    local = LocalFolder{};

    // What is sent never replaces a folder with a file or a file with a folder: that would lose
    // what the other side holds there without anybody having asked for it.
    if (toPhone) {
        if (phoneHasFolder)
            co_await requireNoKindClashOnPhone(found.comparison.toSend, remoteRoot);
    } else {
        requireNoKindClashHere(found.comparison.toSend, localRoot);
    }

    if (toPhone) {
        for (const QString& path : std::as_const(found.comparison.toSend))
            found.sizes.insert(path, localSizes.value(path));
    } else if (!found.comparison.toSend.isEmpty()) {
        // The phone's digests carry no sizes: the folders holding what is to come are listed.
        const QSet<QString> wanted(found.comparison.toSend.begin(), found.comparison.toSend.end());
        QStringList folders = FolderSync::foldersHolding(found.comparison.toSend);
        folders.prepend(QString());
        for (const QString& folder : std::as_const(folders)) {
            const QString listed = folder.isEmpty() ? remoteRoot : RemotePath::join(remoteRoot, folder);
            const QList<RemoteEntry> entries = co_await m_wifiTransport.listDirectory(listed);
            m_transfers.requireGoesOn();
            for (const RemoteEntry& entry : entries) {
                const QString path = folder.isEmpty() ? entry.name : folder + QLatin1Char('/') + entry.name;
                if (!entry.isDirectory && wanted.contains(path))
                    found.sizes.insert(path, std::max<qint64>(entry.size, 0));
            }
        }
    }
    for (auto it = found.sizes.cbegin(); it != found.sizes.cend(); ++it)
        found.bytesToSend += it.value();
    co_return found;
}

void MacViewModel::requireNoKindClashHere(const QStringList& toFetch, const QString& localRoot)
{
    for (const QString& path : toFetch)
        requirePlainPathBelow(localRoot, path);
}

QCoro::Task<void> MacViewModel::requireNoKindClashOnPhone(QStringList toSend, QString remoteRoot)
{
    // The folders the files go into are listed, from the top down, as far as the phone has them:
    // a folder of the phone's where a file goes (an empty one too, which its digests do not show),
    // or a file where a folder goes, stops the sync before anything is sent.
    const QSet<QString> files(toSend.begin(), toSend.end());
    const QStringList holding = FolderSync::foldersHolding(toSend);
    const QSet<QString> folders(holding.begin(), holding.end());
    QStringList pending{QString()};
    while (!pending.isEmpty()) {
        const QString folder = pending.takeFirst();
        QList<RemoteEntry> listed;
        // Named first: GCC 12 destroys a temporary from ?: inside a co_await expression twice.
        const QString listedFolder = folder.isEmpty() ? remoteRoot : RemotePath::join(remoteRoot, folder);
        try {
            listed = co_await m_wifiTransport.listDirectory(listedFolder);
        } catch (const std::exception& error) {
            if (!errorDescription(error).contains(QLatin1String("404")))
                throw;
        }
        m_transfers.requireGoesOn();
        for (const RemoteEntry& entry : std::as_const(listed)) {
            const QString path = folder.isEmpty() ? entry.name : folder + QLatin1Char('/') + entry.name;
            if (entry.isDirectory && files.contains(path))
                throw TransportError::operationFailed(kindClashText(path, true));
            if (!entry.isDirectory && folders.contains(path))
                throw TransportError::operationFailed(kindClashText(path, false));
            if (entry.isDirectory && folders.contains(path))
                pending << path;
        }
    }
}

QCoro::Task<VerifyOutcome> MacViewModel::sendChangedToPhone(SyncComparison found, QString localRoot, QString remoteRoot,
                                                            ProgressCallback progress)
{
    // The phone unpacks the archive over what it has.
    FolderPushJob::Plan plan = FolderPushJob::planOf(found.localEntries);
    TransferJobContext context = jobContext();

    QElapsedTimer sending;
    sending.start();
    FolderSync::DigestMap sent;
    qint64 wireBytes = plan.archive->totalSize();
    auto streaming = FolderPushJob::sendAsArchive(context, plan.archive, localRoot, remoteRoot, plan.total, progress);
    const bool streamed = co_await streaming;
    if (streamed) {
        sent = plan.archive->digests();
    } else {
        auto sendingFiles = FolderPushJob::sendFileByFile(context, plan, remoteRoot, progress);
        co_await sendingFiles;
        sent = found.sendingDigests;
        wireBytes = plan.total;
    }
    m_transfers.requireGoesOn();
    co_return co_await checkAndTell(sent, remoteRoot, wireBytes, sending.elapsed());
}

QCoro::Task<VerifyOutcome> MacViewModel::fetchChangedFromPhone(SyncComparison found, QString localRoot,
                                                               QString remoteRoot, ProgressCallback progress)
{
    FolderPullPlan plan;
    for (const QString& path : std::as_const(found.comparison.toSend)) {
        const qint64 size = found.sizes.value(path);
        plan.files.append({path, size});
        plan.total += size;
    }
    plan.dirs = FolderSync::foldersHolding(found.comparison.toSend);
    // Each file comes under a temporary name and replaces the old one only once its bytes are
    // known to be the ones the phone's digest names; the phone was asked for them a moment ago.
    QElapsedTimer fetching;
    fetching.start();
    auto pulling = pullFolderFileByFile(plan, remoteRoot, localRoot, progress, &found.sendingDigests);
    const FolderPullResult pulled = co_await pulling;
    m_transfers.requireGoesOn();
    Diagnostics::writeDiagnostic(QStringLiteral("syncFolder sent files=%1 wireBytes=%2 transferMs=%3 checkMs=0")
                                     .arg(plan.files.size())
                                     .arg(plan.total)
                                     .arg(fetching.elapsed()));
    TransferVerification::TreeDifference difference;
    difference.differing = pulled.rejected;
    co_return TransferVerification::outcomeOf(difference, TransferVerification::Reference::phone);
}

QCoro::Task<VerifyOutcome> MacViewModel::checkAndTell(FolderSync::DigestMap sent, QString remoteRoot, qint64 wireBytes,
                                                      qint64 transferMs)
{
    QElapsedTimer checking;
    checking.start();
    const VerifyOutcome outcome = co_await checkSentFiles(sent, remoteRoot);
    Diagnostics::writeDiagnostic(QStringLiteral("syncFolder sent files=%1 wireBytes=%2 transferMs=%3 checkMs=%4")
                                     .arg(sent.size())
                                     .arg(wireBytes)
                                     .arg(transferMs)
                                     .arg(checking.elapsed()));
    co_return outcome;
}

QCoro::Task<VerifyOutcome> MacViewModel::checkSentFiles(FolderSync::DigestMap sent, QString remoteRoot)
{
    // A few files are asked for one by one; many, or a phone that gives no digest of a single
    // file, are checked against the folder's tree.
    if (sent.size() <= perFileCheckLimit) {
        DigestTree phone;
        bool everyFileAnswered = true;
        for (const DigestTree::Entry entry : sent) {
            m_transfers.requireGoesOn();
            std::optional<QString> digest;
            try {
                digest = co_await m_wifiTransport.remoteFileSHA256(RemotePath::join(remoteRoot, entry.path()));
            } catch (const CancelledError&) {
                throw;
            } catch (const std::exception& error) {
                co_return VerifyOutcome::requestFailed(errorDescription(error));
            }
            if (!digest) {
                everyFileAnswered = false;
                break;
            }
            phone.add(entry.pathUtf8(), QByteArrayView(digest->toLatin1()));
        }
        if (everyFileAnswered)
            co_return TransferVerification::outcomeOf(TransferVerification::differenceOf(sent, phone),
                                                      TransferVerification::Reference::ours);
    }
    auto asking = TransferVerification::askPhoneTree(m_wifiTransport, remoteRoot);
    TransferVerification::PhoneTree tree = co_await asking;
    m_transfers.requireGoesOn();
    // Only the files sent are compared: the others were found the same a moment ago.
    auto checking = TransferVerification::verifyTreeDigests(sent, std::move(tree), RemotePath::nameOf(remoteRoot),
                                                            TransferVerification::Reference::ours);
    const TransferVerification::TreeCheck check = co_await checking;
    co_return check.outcome;
}

QCoro::Task<QStringList> MacViewModel::removeExtraFiles(Direction direction, QStringList extras, QString localRoot,
                                                        QString remoteRoot)
{
    QStringList failures;
    for (const QString& path : std::as_const(extras)) {
        m_transfers.requireGoesOn();
        if (direction == Direction::toPhone) {
            try {
                co_await m_wifiTransport.deleteRemote(RemotePath::join(remoteRoot, path), false);
            } catch (const std::exception& error) {
                failures << path + QStringLiteral("：") + errorDescription(error);
            }
            continue;
        }
        // Only what the walk found: regular files below the folder, reached through no link.
        const QString local = QDir(localRoot).filePath(path);
        const QFileInfo info(local);
        if (info.isSymLink() || !info.isFile())
            continue;
        if (::unlink(QFile::encodeName(local).constData()) != 0)
            failures << path + QStringLiteral("：") + localFileFailureText("无法删除本机文件", local, errno);
    }
    co_return failures;
}

void MacViewModel::followUpTask(const QString& taskId)
{
    if (TransferTask* task = m_transfers.taskWithId(taskId)) {
        const std::optional<TransferTask::FolderPair> pair = task->folderPair();
        const TransferTask::FollowUp offered = task->followUp();
        if (!pair || offered == TransferTask::FollowUp::none || task->status() != TransferTask::Status::failed)
            return;
        // Taken up only with the phone it was for: the same folder path on another phone is
        // another folder.
        if (!m_device || m_device->id != pair->phoneId) {
            setRemoteActionError(localizedFormat("请先连接手机「%@」，再继续这个传输", {pair->phoneName}));
            return;
        }
        task->setFollowUp(TransferTask::FollowUp::none);
        if (offered == TransferTask::FollowUp::resume) {
            syncFolder(pair->toPhone ? Direction::toPhone : Direction::toComputer, pair->localRoot, pair->remoteRoot,
                       pair->removeExtras);
        } else if (pair->toPhone) {
            pushFolderTo(pair->localRoot, QFileInfo(pair->localRoot).fileName(), pair->remoteRoot);
        } else {
            pullFolderInto(pair->remoteRoot, RemotePath::nameOf(pair->remoteRoot), pair->localRoot);
        }
        return;
    }
}

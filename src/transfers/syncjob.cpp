#include "syncjob.h"

#include "common/filedigest.h"
#include "common/languagemanager.h"
#include "common/offthread.h"
#include "common/systemreason.h"
#include "common/texttemplate.h"
#include "common/visibletext.h"
#include "common/zorvaneerror.h"
#include "transfers/folderpulljob.h"
#include "transfers/folderpushjob.h"
#include "transfers/phonetreepaths.h"
#include "transfers/spacecheck.h"
#include "transfers/transfermanager.h"
#include "transfers/transferverification.h"
#include "transport/diagnostics.h"
#include "transport/partfile.h"
#include "transport/remotepath.h"
#include "transport/transporterror.h"
#include "transport/wifitransport.h"

#include <QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

SyncJob::SyncJob(TransferJobContext context, QPointer<TransferTask> task, QString name, Direction direction,
                 QString localRoot, QString remoteRoot, bool removeExtras)
    : m_context(std::move(context))
    , m_task(std::move(task))
    , m_name(std::move(name))
    , m_direction(direction)
    , m_localRoot(std::move(localRoot))
    , m_remoteRoot(std::move(remoteRoot))
    , m_removeExtras(removeExtras)
{ }

QCoro::Task<void> SyncJob::run(ProgressCallback progress)
{
    const QPointer<TransferTask> task = m_task;
    const QString& name = m_name;
    const Direction direction = m_direction;
    const QString& localRoot = m_localRoot;
    const QString& remoteRoot = m_remoteRoot;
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
    QElapsedTimer comparingTime;
    comparingTime.start();
    auto comparing = compare(m_context, direction, localRoot, remoteRoot);
    const Comparison found = co_await comparing;
    if (task)
        task->setStage({});
    Diagnostics::writeDiagnostic(
        QStringLiteral("syncFolder compared local=%1 remote=%2 compareMs=%3 toSend=%4 bytesToSend=%5 same=%6 extras=%7")
            .arg(localRoot, remoteRoot)
            .arg(comparingTime.elapsed())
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
    if (toPhone) {
        auto asking =
            SpaceCheck::requireOnPhone(m_context.transport, found.bytesToSend, name, m_context.phoneFreeSpaceSeen);
        co_await asking;
    } else {
        SpaceCheck::requireOnComputer(found.bytesToSend, name, localRoot);
    }
    m_context.manager.requireGoesOn();

    // The files found the same a moment ago count as checked; what is sent is checked anew.
    VerifyOutcome outcome = VerifyOutcome::passed();
    if (!comparison.toSend.isEmpty()) {
        auto sending = toPhone ? sendChangedToPhone(found, progress) : fetchChangedFromPhone(found, progress);
        outcome = co_await sending;
    }
    m_context.reportCheck(outcome, name);

    FolderSync::Outcome result;
    result.direction = direction;
    result.sent = comparison.toSend.size();
    result.bytesSent = found.bytesToSend;
    result.same = comparison.same;
    result.bytesSaved = found.bytesSame;
    result.extras = comparison.extras;
    QStringList removalFailures;
    if (m_removeExtras && !comparison.extras.isEmpty()) {
        // Never before the copy is known good: a failed check keeps every file.
        if (outcome.kind == VerifyOutcome::Kind::passed) {
            auto removing = removeExtraFiles(comparison.extras);
            removalFailures = co_await removing;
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

QCoro::Task<SyncJob::Comparison> SyncJob::compare(TransferJobContext& context, Direction direction, QString localRoot,
                                                  QString remoteRoot)
{
    const bool toPhone = direction == Direction::toPhone;
    if (toPhone && !QFileInfo(localRoot).isDir())
        throw LocalDiskError(localizedFormat("本机没有这个文件夹：%@", {localRoot}));
    if (!toPhone)
        FolderPullJob::requireFolderCanBeMade(localRoot);

    // Both sides at once: this computer hashes on the thread pool while the phone is asked.
    const auto abandon = std::make_shared<std::atomic<bool>>(false);
    auto reading = startOffThread([localRoot, abandon] { return readLocalFolder(localRoot, abandon.get()); });
    // However the comparison ends, the hashing ends with it; a cancel ends it at once.
    TransferManager& manager = context.manager;
    manager.setAbandonRunningWork([abandon] { abandon->store(true); });
    const auto stopReading = qScopeGuard([&manager, abandon] {
        abandon->store(true);
        manager.setAbandonRunningWork(nullptr);
    });

    Comparison found;
    std::optional<DigestTree> phone = co_await context.transport.remoteTreeSHA256(remoteRoot);
    context.manager.requireGoesOn();
    bool phoneHasFolder = true;
    if (!phone) {
        // No digests: the phone offers none, or the folder is not there (yet).
        std::exception_ptr listingFailure;
        QString listingText;
        try {
            co_await context.transport.listDirectory(remoteRoot);
        } catch (const std::exception& error) {
            listingFailure = std::current_exception();
            listingText = errorDescription(error);
        }
        context.manager.requireGoesOn();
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
    context.manager.requireGoesOn();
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
        if (phoneHasFolder) {
            auto checking = requireNoKindClashOnPhone(context, found.comparison.toSend, remoteRoot);
            co_await checking;
        }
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
            const QList<RemoteEntry> entries = co_await context.transport.listDirectory(listed);
            context.manager.requireGoesOn();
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

void SyncJob::requireNoKindClashHere(const QStringList& toFetch, const QString& localRoot)
{
    for (const QString& path : toFetch)
        requirePlainPathBelow(localRoot, path);
}

QCoro::Task<void> SyncJob::requireNoKindClashOnPhone(TransferJobContext& context, QStringList toSend,
                                                     QString remoteRoot)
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
            listed = co_await context.transport.listDirectory(listedFolder);
        } catch (const std::exception& error) {
            if (!errorDescription(error).contains(QLatin1String("404")))
                throw;
        }
        context.manager.requireGoesOn();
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

QCoro::Task<VerifyOutcome> SyncJob::sendChangedToPhone(Comparison found, ProgressCallback progress)
{
    const QString& localRoot = m_localRoot;
    const QString& remoteRoot = m_remoteRoot;
    // The phone unpacks the archive over what it has.
    FolderPushJob::Plan plan = FolderPushJob::planOf(found.localEntries);
    TransferJobContext& context = m_context;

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
    m_context.manager.requireGoesOn();
    QElapsedTimer checkingTime;
    checkingTime.start();
    auto checking = checkSentFiles(sent);
    const VerifyOutcome outcome = co_await checking;
    Diagnostics::writeDiagnostic(QStringLiteral("syncFolder sent files=%1 wireBytes=%2 transferMs=%3 checkMs=%4")
                                     .arg(sent.size())
                                     .arg(wireBytes)
                                     .arg(sending.elapsed())
                                     .arg(checkingTime.elapsed()));
    co_return outcome;
}

QCoro::Task<VerifyOutcome> SyncJob::fetchChangedFromPhone(Comparison found, ProgressCallback progress)
{
    FolderPullJob::Plan plan;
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
    auto pulling =
        FolderPullJob::receiveFileByFile(m_context, plan, m_remoteRoot, m_localRoot, progress, &found.sendingDigests);
    const FolderPullResult pulled = co_await pulling;
    m_context.manager.requireGoesOn();
    Diagnostics::writeDiagnostic(QStringLiteral("syncFolder sent files=%1 wireBytes=%2 transferMs=%3 checkMs=0")
                                     .arg(plan.files.size())
                                     .arg(plan.total)
                                     .arg(fetching.elapsed()));
    TransferVerification::TreeDifference difference;
    difference.differing = pulled.rejected;
    co_return TransferVerification::outcomeOf(difference, TransferVerification::Reference::phone);
}

QCoro::Task<VerifyOutcome> SyncJob::checkSentFiles(FolderSync::DigestMap sent)
{
    const QString& remoteRoot = m_remoteRoot;
    // A few files are asked for one by one; many, or a phone that gives no digest of a single
    // file, are checked against the folder's tree.
    if (sent.size() <= perFileCheckLimit) {
        DigestTree phone;
        bool everyFileAnswered = true;
        for (const DigestTree::Entry entry : sent) {
            m_context.manager.requireGoesOn();
            std::optional<QString> digest;
            try {
                digest = co_await m_context.transport.remoteFileSHA256(RemotePath::join(remoteRoot, entry.path()));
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
    auto asking = TransferVerification::askPhoneTree(m_context.transport, remoteRoot);
    TransferVerification::PhoneTree tree = co_await asking;
    m_context.manager.requireGoesOn();
    // Only the files sent are compared: the others were found the same a moment ago.
    auto checking = TransferVerification::verifyTreeDigests(sent, std::move(tree), RemotePath::nameOf(remoteRoot),
                                                            TransferVerification::Reference::ours);
    const TransferVerification::TreeCheck check = co_await checking;
    co_return check.outcome;
}

QCoro::Task<QStringList> SyncJob::removeExtraFiles(QStringList extras)
{
    const QString& localRoot = m_localRoot;
    const QString& remoteRoot = m_remoteRoot;
    QStringList failures;
    for (const QString& path : std::as_const(extras)) {
        m_context.manager.requireGoesOn();
        if (m_direction == Direction::toPhone) {
            try {
                co_await m_context.transport.deleteRemote(RemotePath::join(remoteRoot, path), false);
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

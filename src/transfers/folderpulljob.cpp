#include "folderpulljob.h"

#include "archive/tararchive.h"
#include "common/filedigest.h"
#include "common/texttemplate.h"
#include "common/visibletext.h"
#include "common/zorvaneerror.h"
#include "transfers/foldersync.h"
#include "transfers/phonetreepaths.h"
#include "transfers/spacecheck.h"
#include "transfers/transfermanager.h"
#include "transport/diagnostics.h"
#include "transport/partfile.h"
#include "transport/remotepath.h"
#include "transport/transporterror.h"
#include "transport/wifitransport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

#include <unistd.h>

void FolderPullJob::requireFolderCanBeMade(const QString& folder)
{
    const QFileInfo info = SpaceCheck::nearestExisting(folder);
    if (!info.isDir())
        throw LocalDiskError(localizedFormat("无法创建文件夹：%@（该位置已有同名文件）", {info.absoluteFilePath()}));
    if (!info.isWritable())
        throw LocalDiskError(localizedFormat("无法创建文件夹：%@（没有写入权限）", {info.absoluteFilePath()}));
}

FolderPullJob::FolderPullJob(TransferJobContext context, QString remoteRoot, QString name, QString localTarget)
    : m_context(std::move(context))
    , m_remoteRoot(std::move(remoteRoot))
    , m_name(std::move(name))
    , m_localTarget(std::move(localTarget))
{ }

QCoro::Task<void> FolderPullJob::run(ProgressCallback progress)
{
    PhoneTreePaths::requireSafeName(m_name);
    requireFolderCanBeMade(m_localTarget);
    // A folder this pull made is not left behind empty by a pull that failed.
    const bool existed = QFileInfo::exists(m_localTarget);
    bool pulledWhole = false;
    const auto tidy = qScopeGuard([&] {
        if (!existed && !pulledWhole)
            removeFoldersWithoutFiles(m_localTarget);
    });
    std::optional<TransferVerification::PhoneTree> phoneTree;
    FolderPullResult pulled;
    auto receiving = receiveAsArchive(progress, phoneTree, pulled);
    const bool archived = co_await receiving;
    if (!archived) {
        auto planning = plan(m_context, m_remoteRoot);
        const Plan planned = co_await planning;
        SpaceCheck::requireOnComputer(planned.total, m_name, m_localTarget);
        auto receivingFiles = receiveFileByFile(m_context, planned, m_remoteRoot, m_localTarget, progress);
        pulled = co_await receivingFiles;
        m_context.manager.requireGoesOn();
        auto asking = TransferVerification::askPhoneTree(m_context.transport, m_remoteRoot);
        phoneTree = co_await asking;
    }
    m_context.manager.requireGoesOn();
    auto settling = settle(std::move(pulled), std::move(*phoneTree));
    const VerifyOutcome outcome = co_await settling;
    pulledWhole = !outcome.failed();
}

QCoro::Task<bool> FolderPullJob::receiveAsArchive(ProgressCallback progress,
                                                  std::optional<TransferVerification::PhoneTree>& phoneTree,
                                                  FolderPullResult& pulled)
{
    // The manager lives as long as the connection the transport keeps for it.
    const QPointer<TransferManager> self(&m_context.manager);
    WiFiTransport& transport = m_context.transport;
    const QString remoteRoot = m_remoteRoot;
    const QString into = m_localTarget;
    const QString itemName = m_name;
    const ProgressCallback clamped = [progress](double value) { progress(std::clamp(value, 0.0, 1.0)); };
    const WiFiTransport::ArchiveAnnounced checkSpace = [itemName, into](std::optional<qint64> total) {
        if (!total)
            return;
        try {
            SpaceCheck::requireOnComputer(*total, itemName, into);
        } catch (const ZorvaneError& error) {
            throw LocalDiskError(error.description());
        }
    };
    for (int attempt = 1;; ++attempt) {
        m_context.manager.requireGoesOn();
        // Once the phone has agreed to send the archive it is asked for its digests as well, so
        // it hashes while this computer unpacks: a pull leaves the phone's folder as it was.
        std::optional<QCoro::Task<TransferVerification::PhoneTree>> asking;
        const WiFiTransport::ArchiveAnnounced announced = [&](std::optional<qint64> total) {
            checkSpace(total);
            if (!phoneTree && !asking)
                asking.emplace(TransferVerification::askPhoneTree(transport, remoteRoot));
        };
        std::exception_ptr failure;
        QString text;
        bool final = false;
        try {
            // The retry unpacks over what the first attempt left: every file there is either
            // complete or as it was before.
            pulled = FolderPullResult();
            co_await transport.pullFolderTar(remoteRoot, into, clamped, announced, &pulled);
        } catch (const std::exception& error) {
            failure = std::current_exception();
            text = errorDescription(error);
            // The retry is for the network: this computer's disk, or an archive with a name that
            // leads out of the folder, would say the same again.
            const auto* tarError = dynamic_cast<const TarArchive::TarError*>(&error);
            final = dynamic_cast<const LocalDiskError*>(&error)
                    || (tarError && tarError->kind() != TarArchive::TarError::Kind::truncated);
        }
        if (asking) {
            auto& pending = *asking;
            phoneTree = co_await pending;
        }
        if (!failure) {
            // A phone busy with the archive may have turned the question away: asked again now
            // that it is free.
            if (phoneTree && phoneTree->requestError) {
                auto again = TransferVerification::askPhoneTree(transport, remoteRoot);
                phoneTree = co_await again;
            }
            co_return true;
        }
        if (final || !self)
            std::rethrow_exception(failure);
        if (text.contains(QLatin1String("404")))
            co_return false;
        if (attempt >= 2)
            std::rethrow_exception(failure);
        co_await pauseFor(transport.timings().retryPause);
        if (!self)
            std::rethrow_exception(failure);
    }
}

QCoro::Task<FolderPullJob::Plan> FolderPullJob::plan(TransferJobContext& context, QString root)
{
    Plan plan;
    const TransferJobContext::FolderWalkLimits limits = context.folderWalkLimits;
    // Depth first, each folder listed once: a phone that lists a folder inside itself without end,
    // or the same name twice, gets a clear failure rather than this computer's memory.
    struct Pending
    {
        QString relative;
        int depth = 0;
    };
    QList<Pending> pending{{QString(), 0}};
    QSet<QString> seenFolders;
    QSet<QString> seenFiles;
    qsizetype entries = 0;
    while (!pending.isEmpty()) {
        const Pending folder = pending.takeLast();
        const QString remote = folder.relative.isEmpty() ? root : RemotePath::join(root, folder.relative);
        const QList<RemoteEntry> listed = co_await context.transport.listDirectory(remote);
        context.manager.requireGoesOn();
        QList<Pending> below;
        for (const RemoteEntry& child : listed) {
            // Every listed name becomes part of a local path: none may lead out of the target.
            PhoneTreePaths::requireSafeName(child.name);
            const QString relative =
                folder.relative.isEmpty() ? child.name : folder.relative + QLatin1Char('/') + child.name;
            QSet<QString>& seen = child.isDirectory ? seenFolders : seenFiles;
            if (seen.contains(relative))
                continue; // listed twice: taken once
            if ((child.isDirectory ? seenFiles : seenFolders).contains(relative))
                throw TransportError::operationFailed(localizedFormat("手机把「%@」同时列为文件和文件夹，拉取已停止",
                                                                      {visibleText(RemotePath::join(root, relative))}));
            seen.insert(relative);
            if (++entries > limits.maxEntries)
                throw TransportError::operationFailed(
                    localizedFormat("手机上的文件夹「%@」超过 %ld 项，超出了逐个拉取能处理的数量，已停止",
                                    {visibleText(root), limits.maxEntries}));
            if (child.isDirectory) {
                if (folder.depth + 1 > limits.maxDepth)
                    throw TransportError::operationFailed(
                        localizedFormat("手机上的文件夹「%@」超过 %ld 层，已停止（手机给出的目录可能没有尽头）",
                                        {visibleText(root), limits.maxDepth}));
                plan.dirs << relative;
                below.append({relative, folder.depth + 1});
            } else {
                plan.files.append({relative, child.size});
                plan.total += std::max<qint64>(child.size, 0);
            }
        }
        // Listed in the phone's order, each folder right before its contents.
        for (qsizetype i = below.size() - 1; i >= 0; --i)
            pending.append(below[i]);
    }
    co_return plan;
}

QCoro::Task<FolderPullResult> FolderPullJob::receiveFileByFile(TransferJobContext& context, Plan plan,
                                                               QString remoteRoot, QString localTarget,
                                                               ProgressCallback progress, const DigestTree* expected)
{
    FolderPullResult result;
    result.held = std::make_unique<TarArchive::HeldFiles>(localTarget);
    // Folders are made below the target one name at a time, through no link; those made for a
    // pull that fails and hold nothing are taken away again.
    QStringList made;
    std::exception_ptr failure;
    try {
        const bool targetExisted = QFileInfo(localTarget).isDir();
        ::close(PartFile::openConfinedFolder(localTarget, {}, nullptr));
        if (!targetExisted)
            made << QString();
        for (const QString& folder : std::as_const(plan.dirs))
            ::close(PartFile::openConfinedFolder(localTarget, folder.split(QLatin1Char('/')), &made));
        // Empty files are pulled too: they are files the folder holds.
        const double total = double(std::max<qint64>(plan.total, 1));
        qint64 done = 0;
        QStringList rejected;
        for (const auto& file : std::as_const(plan.files)) {
            context.manager.requireGoesOn();
            const qint64 before = done;
            const qint64 size = std::max<qint64>(file.size, 0);
            const ProgressCallback fileProgress = [progress, before, size, total](double x) {
                progress(std::min((double(before) + x * double(size)) / total, 0.99));
            };
            const QString target = QDir(localTarget).filePath(file.relativePath);
            const std::optional<qint64> expectedSize = file.size;
            FileDigest::Stream digest;
            WiFiTransport::PullWatch watch;
            watch.written = &digest;
            watch.confinedTo = localTarget;
            watch.madeFolders = &made;
            // Known digests are checked as each file arrives; otherwise what would replace an
            // existing file waits for the check of the whole folder.
            watch.placement = expected ? FilePullWatch::Placement::hold : FilePullWatch::Placement::holdReplacement;
            std::unique_ptr<PartFile> held = co_await context.transport.pullFile(
                RemotePath::join(remoteRoot, file.relativePath), target, expectedSize, fileProgress, watch);
            const std::optional<DigestTree::Digest> written = digest.finishDigest();
            if (written)
                result.written.add(file.relativePath, *written);
            if (expected) {
                const std::optional<DigestTree::Entry> wanted = expected->find(file.relativePath);
                if (written && wanted && wanted->isValid() && wanted->digest() == *written)
                    held->place();
                else
                    rejected << file.relativePath; // dropped: the old file stays
            } else if (held) {
                result.held->add(file.relativePath, held->release());
            }
            done += size;
            progress(std::min(double(done) / total, 0.99));
        }
        result.rejected = rejected;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Deepest first; a folder that holds anything stays.
        std::sort(made.begin(), made.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& folder : std::as_const(made))
            QDir().rmdir(folder.isEmpty() ? localTarget : QDir(localTarget).filePath(folder));
        std::rethrow_exception(failure);
    }
    co_return result;
}

QCoro::Task<VerifyOutcome> FolderPullJob::settle(FolderPullResult pulled, TransferVerification::PhoneTree phone)
{
    // The phone's list is the reference: every file it names must have arrived with its bytes.
    auto checking = TransferVerification::verifyTreeDigests(
        pulled.written, std::move(phone), RemotePath::nameOf(m_remoteRoot), TransferVerification::Reference::phone);
    const TransferVerification::TreeCheck check = co_await checking;
    m_context.manager.requireGoesOn();
    // A file that would replace one of the user's goes in place only once its own digest is
    // known to be the phone's. A phone without digests can check none: they go as the rest did.
    QStringList keptOld;
    QStringList notPlaced;
    if (pulled.held) {
        const bool unchecked = check.outcome.kind == VerifyOutcome::Kind::skipped;
        pulled.held->settle(
            [&](const QString& path) {
                const std::optional<DigestTree::Entry> ours = pulled.written.find(path);
                const std::optional<DigestTree::Entry> theirs = check.phone.find(path);
                const bool good = unchecked || (ours && theirs && ours->sameAs(*theirs));
                if (!good)
                    keptOld << path;
                return good;
            },
            &notPlaced);
    }
    m_context.reportCheck(check.outcome, m_name);
    if (!keptOld.isEmpty())
        throw CheckFailedError(localizedFormat("%ld 个文件未能确认与手机上的相同，电脑上原来的版本保持不变（如 %@）",
                                               {keptOld.size(), visibleText(FolderSync::examples(keptOld))}));
    if (!notPlaced.isEmpty())
        throw LocalDiskError(localizedFormat("%ld 个文件无法替换电脑上原来的版本（如 %@）",
                                             {notPlaced.size(), visibleText(FolderSync::examples(notPlaced))}));
    co_return check.outcome;
}

void FolderPullJob::removeFoldersWithoutFiles(const QString& root)
{
    // Deepest first; rmdir leaves any folder that holds something, and links are not entered.
    QStringList folders{root};
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << it.next();
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& folder : std::as_const(folders))
        ::rmdir(QFile::encodeName(folder).constData());
}

#include "folderpushjob.h"

#include "common/zorvaneerror.h"
#include "transfers/spacecheck.h"
#include "transfers/transfermanager.h"
#include "transfers/transferverification.h"
#include "transport/diagnostics.h"
#include "transport/remotepath.h"
#include "transport/wifitransport.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>

#include <algorithm>
#include <span>
#include <system_error>

namespace {

QCoro::Task<bool> remoteFolderExists(WiFiTransport& transport, QString path)
{
    try {
        co_await transport.listDirectory(path);
        co_return true;
    } catch (const std::exception&) {
        co_return false; // missing, a file, or no answer at all
    }
}

} // namespace

FolderPushJob::Plan FolderPushJob::plan(const QString& root)
{
    // One walk for both ways of sending, so both send the same items as the check then compares.
    using Source = TarArchive::TarStreamSource;
    qsizetype hiddenLeftOut = 0;
    Plan made = planOf(Source::plan(QDir(root).absolutePath(), Source::Leftovers::keep, &hiddenLeftOut));
    made.hiddenLeftOut = hiddenLeftOut;
    return made;
}

FolderPushJob::Plan FolderPushJob::planOf(QList<TarArchive::TarStreamSource::Entry> entries)
{
    Plan made;
    made.entries = std::move(entries);
    for (const auto& entry : std::as_const(made.entries))
        made.total += entry.size;
    made.archive = std::make_shared<TarArchive::TarStreamSource>(made.entries);
    made.archive->keepDigests();
    return made;
}

FolderPushJob::Planning FolderPushJob::startPlanning(const QString& root, TransferTask* task)
{
    const Planning planning = startOffThread([root] { return std::make_shared<Plan>(plan(root)); });
    auto* planned = new QFutureWatcher<OffThreadOutcome<SharedPlan>>(task);
    QObject::connect(planned, &QFutureWatcherBase::finished, task, [task, planned] {
        const OffThreadOutcome<SharedPlan> outcome = planned->result();
        if (outcome.value) {
            task->setSize((*outcome.value)->total);
            task->setSkippedHidden(int((*outcome.value)->hiddenLeftOut));
        }
        planned->deleteLater();
    });
    planned->setFuture(planning);
    return planning;
}

FolderPushJob::FolderPushJob(TransferJobContext context, QString root, QString name, QString remoteDir,
                             Planning planning, QPointer<TransferTask> task)
    : m_context(std::move(context))
    , m_root(std::move(root))
    , m_name(std::move(name))
    , m_remoteDir(std::move(remoteDir))
    , m_planning(std::move(planning))
    , m_task(std::move(task))
{ }

QCoro::Task<void> FolderPushJob::run(ProgressCallback progress)
{
    WiFiTransport& transport = m_context.transport;
    Planning waiting = m_planning;
    const SharedPlan shared = resultOf(co_await waiting);
    Plan& planned = *shared;
    if (m_task) {
        m_task->setSize(planned.total);
        m_task->setSkippedHidden(int(planned.hiddenLeftOut));
    }
    // An empty folder is sent too (an archive of the folder alone), and checked like any other.
    auto asking = SpaceCheck::requireOnPhone(transport, planned.total, m_name, m_context.phoneFreeSpaceSeen);
    co_await asking;
    m_context.manager.requireGoesOn();
    auto sending = sendAsArchive(m_context, planned.archive, m_root, m_remoteDir, planned.total, progress);
    const bool streamed = co_await sending;
    if (!streamed) {
        auto sendingFiles = sendFileByFile(m_context, planned, m_remoteDir, progress);
        co_await sendingFiles;
        m_context.manager.requireGoesOn();
        auto checking =
            TransferVerification::verifyTree(transport, m_root, m_remoteDir, TransferVerification::Reference::ours);
        const VerifyOutcome outcome = co_await checking;
        m_context.reportCheck(outcome, m_name);
        co_return;
    }
    // The archive hashed every file as it read it: only the phone has hashing left to do. The
    // plan is let go first: for a library of a million photos it is most of our memory.
    m_context.manager.requireGoesOn();
    DigestTree sent = planned.archive->takeDigests();
    planned = Plan{};
    auto askingTree = TransferVerification::askPhoneTree(transport, m_remoteDir);
    TransferVerification::PhoneTree phone = co_await askingTree;
    auto checking = TransferVerification::verifyTreeDigests(
        std::move(sent), std::move(phone), RemotePath::nameOf(m_remoteDir), TransferVerification::Reference::ours);
    const TransferVerification::TreeCheck check = co_await checking;
    m_context.reportCheck(check.outcome, m_name);
}

QCoro::Task<void> FolderPushJob::sendFileByFile(TransferJobContext& context, Plan plan, QString remoteDir,
                                                ProgressCallback progress)
{
    // The folder itself comes first: it is remoteDir.
    const std::span<const TarArchive::TarStreamSource::Entry> below(plan.entries.constData() + 1,
                                                                    size_t(plan.entries.size() - 1));
    const double n = double(std::count_if(below.begin(), below.end(), [](const auto& item) { return item.isDir; }));
    auto makingRoot = ensureRemoteFolder(context, remoteDir);
    co_await makingRoot;
    progress(0.05 / (n + 1));
    int foldersDone = 0;
    for (const auto& item : below) {
        if (!item.isDir)
            continue;
        const QString folder = RemotePath::join(remoteDir, item.name());
        auto making = ensureRemoteFolder(context, folder);
        co_await making;
        progress(0.05 * double(++foldersDone + 1) / (n + 1));
    }
    // Empty files are sent too, each as an empty upload.
    const double total = double(std::max<qint64>(plan.total, 1));
    qint64 done = 0;
    for (const auto& item : below) {
        if (item.isDir)
            continue;
        context.manager.requireGoesOn();
        const QString target = RemotePath::join(remoteDir, item.name());
        const qint64 before = done;
        const qint64 size = item.size;
        const ProgressCallback fileProgress = [progress, before, size, total](double x) {
            progress(std::min((double(before) + x * double(size)) / total, 1.0) * 0.95 + 0.05);
        };
        const QString source = QFile::decodeName(item.path);
        auto pushing = context.transport.pushFile(source, target, fileProgress);
        co_await pushing;
        done += item.size;
        progress(std::min(double(done) / total, 1.0) * 0.95 + 0.05);
    }
    progress(1.0);
}

QCoro::Task<bool> FolderPushJob::sendAsArchive(TransferJobContext& context,
                                               std::shared_ptr<TarArchive::TarStreamSource> source, QString root,
                                               QString remoteDir, qint64 totalSize, ProgressCallback progress)
{
    const QString typeName = QStringLiteral("WiFiTransport");
    Diagnostics::writeDiagnostic(
        QStringLiteral("tryPushFolderAsTar root=") + root + QStringLiteral(" remoteDir=") + remoteDir
        + QStringLiteral(" totalSize=") + QString::number(totalSize)
        + QStringLiteral(" supportsFolderArchive=true supportsFolderStreaming=true transportType=") + typeName
        + QStringLiteral(" wifiType=") + typeName);
    // Planned with the push itself, on the thread pool.
    Diagnostics::writeDiagnostic(QStringLiteral("TarStreamSource init result=OK total=%1").arg(source->totalSize()));

    // The manager lives as long as the connection the transport keeps for it.
    const QPointer<TransferManager> alive(&context.manager);
    WiFiTransport& transport = context.transport;
    const ProgressCallback clamped = [progress](double value) { progress(std::clamp(value, 0.0, 1.0)); };
    for (int attempt = 0;; ++attempt) {
        context.manager.requireGoesOn();
        Diagnostics::writeDiagnostic(QStringLiteral("pushFolderStreaming attempt=%1").arg(attempt));
        std::exception_ptr failure;
        QString text;
        bool local = false;
        try {
            co_await transport.pushFolderStreaming(*source, remoteDir, clamped);
            co_return true;
        } catch (const std::exception& error) {
            failure = std::current_exception();
            text = errorDescription(error);
            // The retry is for the network: a file of this computer that changes or cannot be read
            // is the user's to settle first.
            local = errorKind(error) == ErrorKind::localDisk;
        }
        // A phone app without the folder endpoint answers 404: the caller goes file by file.
        if (!local && text.contains(QLatin1String("404")))
            co_return false;
        if (local || attempt >= 1 || !alive)
            std::rethrow_exception(failure);
        source->reset();
        co_await pauseFor(transport.timings().retryPause);
        if (!alive)
            std::rethrow_exception(failure);
    }
}

QCoro::Task<void> FolderPushJob::ensureRemoteFolder(TransferJobContext& context, QString path)
{
    QString prefix;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        prefix += QLatin1Char('/') + part;
        context.manager.requireGoesOn();
        std::exception_ptr refused;
        try {
            co_await context.transport.createRemoteDirectory(prefix);
            continue;
        } catch (...) {
            refused = std::current_exception();
        }
        // Most often the folder is there already (the phone then answers 409); only a folder
        // that is not there is a failure, told with the phone's own answer.
        auto looking = remoteFolderExists(context.transport, prefix);
        const bool exists = co_await looking;
        if (!exists)
            std::rethrow_exception(refused);
    }
}

// The phone's file cabin: listing, folder and name operations, file and folder transfers.
#include "wifitransport.h"
#include "diagnostics.h"
#include "partfile.h"

#include "transporterror.h"
#include "common/zorvaneerror.h"

#include "common/languagemanager.h"
#include "common/systemreason.h"
#include "common/texttemplate.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 uploadChunkSize = 262144;
constexpr qint64 slowWriteMilliseconds = 200;

// The answer's text for a failure message; a body that is not UTF-8 says nothing.
QString answerText(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(body);
    return decoder.hasError() ? QString() : text;
}

} // namespace

QCoro::Task<QList<RemoteEntry>> WiFiTransport::listDirectory(QString path)
{
    // Read as it arrives: a folder of a million entries is never held as text or as a document.
    ListingDecoder decoder(path, m_listingLimits);
    bool decoding = false;
    RequestOptions options;
    options.onHead = [&decoding](int status, std::optional<qint64>) { decoding = status == 200; };
    options.onBody = [&](const QByteArray& piece) {
        if (decoding)
            decoder.feed(piece);
    };
    // Arguments as named locals: g++ 12 mishandles temporaries built inside a co_await expression.
    const QString method = QStringLiteral("GET");
    const QString api = QStringLiteral("/list");
    const std::optional<QString> remote = path;
    const HttpResponse response = co_await performRequest(method, api, remote, std::move(options));
    if (response.status != 200)
        throw TransportError::operationFailed(
            localizedFormat("%@ 列目录失败（HTTP %ld）", {connectionLabel(), response.status}));
    decoder.finish();
    co_return decoder.takeEntries();
}

QCoro::Task<int> WiFiTransport::postWithoutBody(QString api, QString path, QueryItems query)
{
    // Named locals: g++ 12 mishandles temporaries built inside a co_await expression.
    const QString method = QStringLiteral("POST");
    const std::optional<QString> remote = path;
    RequestOptions options;
    options.query = std::move(query);
    options.bodyLength = 0;
    const HttpResponse response = co_await performRequest(method, api, remote, std::move(options));
    co_return response.status;
}

QCoro::Task<void> WiFiTransport::createRemoteDirectory(QString path)
{
    const QString api = QStringLiteral("/mkdir");
    const QueryItems none;
    const int status = co_await postWithoutBody(api, path, none);
    if (status != 200)
        throw TransportError::operationFailed(
            localizedFormat("%@ 建目录失败（HTTP %ld）", {connectionLabel(), status}));
}

QCoro::Task<void> WiFiTransport::renameRemote(QString from, QString to)
{
    const QString api = QStringLiteral("/rename");
    const QueryItems query{{QStringLiteral("to"), to}};
    const int status = co_await postWithoutBody(api, from, query);
    if (status != 200)
        throw remoteOperationError(QStringLiteral("重命名"), status);
}

QCoro::Task<void> WiFiTransport::copyRemote(QString from, QString to)
{
    const QString api = QStringLiteral("/copy");
    const QueryItems query{{QStringLiteral("to"), to}};
    const int status = co_await postWithoutBody(api, from, query);
    if (status != 200)
        throw remoteOperationError(QStringLiteral("复制"), status);
}

QCoro::Task<void> WiFiTransport::deleteRemote(QString path, bool isDirectory)
{
    Q_UNUSED(isDirectory); // the phone tells a folder from a file by itself
    const QString api = QStringLiteral("/delete");
    const QueryItems none;
    const int status = co_await postWithoutBody(api, path, none);
    if (status != 200)
        throw remoteOperationError(QStringLiteral("删除"), status);
}

QCoro::Task<WiFiTransport::SentFile> WiFiTransport::pushFile(QString localPath, QString remotePath,
                                                             ProgressCallback progress)
{
    // A file that cannot be read fails here, before anything is sent: one that vanished would
    // otherwise go out with a "size" of 0, replace the phone's file of that name with an empty
    // one and report success.
    // Opened by hand so the reason is the system's, told in the user's words.
    const int fd = ::open(QFile::encodeName(localPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw PlatformError(localFileFailureText("无法读取本机文件", localPath, errno));
    auto file = std::make_shared<QFile>(localPath);
    if (!file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw PlatformError(localizedFormat("无法读取本机文件：%@（%@）", {localPath, file->errorString()}));
    }
    struct stat opened
    { };
    if (::fstat(fd, &opened) != 0)
        throw PlatformError(localFileFailureText("无法读取本机文件", localPath, errno));
    const qint64 size = opened.st_size;
    // The announced length is what goes out: a file that is longer or shorter when its bytes are
    // read, or that is written to meanwhile, is not sent as it is. Asked at every chunk, so the
    // push stops as soon as that happens, and once more at the end for the last one.
    const auto unchanged = [file, opened] {
        struct stat now
        { };
        return ::fstat(file->handle(), &now) == 0 && now.st_size == opened.st_size
               && now.st_mtim.tv_sec == opened.st_mtim.tv_sec && now.st_mtim.tv_nsec == opened.st_mtim.tv_nsec;
    };
    BodyProvider provider = [file, size, localPath, unchanged](qint64 offset) -> std::optional<QByteArray> {
        if (file->pos() != offset)
            file->seek(offset);
        const qint64 wanted = std::min(uploadChunkSize, size - offset);
        QByteArray chunk = file->read(wanted);
        if (chunk.size() != wanted || !unchanged())
            throw LocalFileChangedError(localPath);
        return chunk;
    };
    RequestOptions options;
    options.bodyLength = size;
    options.bodyProvider = std::move(provider);
    options.progress = std::move(progress);
    options.cancellable = true;
    const QString method = QStringLiteral("POST");
    const QString api = QStringLiteral("/upload");
    const std::optional<QString> remote = remotePath;
    const HttpResponse response = co_await performRequest(method, api, remote, std::move(options));
    if (response.status != 200)
        throw TransportError::operationFailed(localizedFormat(
            "%@ 推送失败（HTTP %ld）%@", {connectionLabel(), response.status, answerText(response.body)}));
    if (!unchanged())
        throw LocalFileChangedError(localPath);
    co_return file;
}

QCoro::Task<WiFiTransport::Download> WiFiTransport::download(QString api, QString remotePath, QString localPath,
                                                             qint64 expectedTotal, std::optional<qint64> expectedLength,
                                                             ProgressCallback progress, PullWatch watch)
{
    // Whether a file is there now decides whether the new one waits for its check.
    const QFileInfo existing(localPath);
    const bool hold = watch.placement == FilePullWatch::Placement::hold
                      || (watch.placement == FilePullWatch::Placement::holdReplacement
                          && (existing.exists() || existing.isSymLink()));
    auto part = std::make_unique<PartFile>(localPath, watch.confinedTo, watch.madeFolders);
    // A write that fails throws out of the request, which ends it at once: the rest of the body
    // would only be received for nothing.
    RequestOptions options;
    options.expectedTotal = expectedTotal;
    options.expectedLength = expectedLength;
    options.progress = std::move(progress);
    options.cancellable = true;
    options.onHead = [&watch](int status, std::optional<qint64>) {
        if (status == 200 && watch.accepted)
            watch.accepted();
    };
    options.onBody = [&part, &watch](const QByteArray& piece) {
        part->append(piece);
        // Hashed while still in the cache, instead of read back from the disk afterwards.
        if (watch.written)
            watch.written->add(piece);
    };
    const QString method = QStringLiteral("GET");
    const std::optional<QString> remote = remotePath;
    const HttpResponse response = co_await performRequest(method, api, remote, std::move(options));
    Download download;
    download.status = response.status;
    if (response.status == 200) {
        if (hold)
            download.held = std::move(part);
        else
            part->place();
    }
    co_return download;
}

QCoro::Task<std::unique_ptr<PartFile>> WiFiTransport::pullFile(QString remotePath, QString localPath,
                                                               std::optional<qint64> expectedSize,
                                                               ProgressCallback progress, PullWatch watch)
{
    const QString api = QStringLiteral("/download");
    const qint64 expectedTotal = expectedSize.value_or(0);
    // The listed size is the file's length when the answer does not give one.
    Download download = co_await this->download(api, remotePath, localPath, expectedTotal, expectedSize,
                                                std::move(progress), std::move(watch));
    if (download.status != 200)
        throw TransportError::operationFailed(
            localizedFormat("%@ 拉取失败（HTTP %ld）%@", {connectionLabel(), download.status, QString()}));
    co_return std::move(download.held);
}

QCoro::Task<void> WiFiTransport::pushFolderStreaming(TarArchive::TarStreamSource& source, QString remoteDir,
                                                     ProgressCallback progress)
{
    const qint64 total = source.totalSize();
    Diagnostics::writeDiagnostic(QStringLiteral("pushFolderStreaming remoteDir=") + remoteDir
                                 + QStringLiteral(" totalSize=") + QString::number(total));

    // The source hands out its archive in order, one header or file piece per call. Small pieces
    // are gathered up to one upload chunk, so a folder of many small files is not sent a few
    // hundred bytes per write; the request asks for the next chunk only once the previous one has
    // been taken by the connection.
    auto pending = std::make_shared<QByteArray>();
    BodyProvider provider = [&source, pending](qint64) -> std::optional<QByteArray> {
        try {
            source.appendChunks(*pending, uploadChunkSize);
        } catch (const std::system_error& error) {
            throw LocalDiskError(
                localFileFailureText("无法读取本机文件", systemErrorPath(error), error.code().value()));
        }
        QByteArray chunk = pending->left(uploadChunkSize);
        pending->remove(0, chunk.size());
        return chunk;
    };
    RequestOptions options;
    options.bodyLength = total;
    options.bodyProvider = std::move(provider);
    options.progress = std::move(progress);
    options.cancellable = true;
    const QString method = QStringLiteral("POST");
    const QString api = QStringLiteral("/uploadTar");
    const std::optional<QString> remote = remoteDir;
    const HttpResponse response = co_await performRequest(method, api, remote, std::move(options));
    if (response.status != 200)
        throw remoteOperationError(QStringLiteral("推送文件夹"), response.status);
}

void WiFiTransport::appendReportingSlowWrite(const BodyConsumer& append, const QByteArray& piece)
{
    QElapsedTimer clock;
    clock.start();
    append(piece);
    const qint64 elapsed = clock.elapsed();
    if (elapsed > slowWriteMilliseconds)
        Diagnostics::writeDiagnostic(QStringLiteral("落盘慢 %1 ms / %2 字节").arg(elapsed).arg(piece.size()));
}

QCoro::Task<void> WiFiTransport::pullFolderTar(QString remoteDir, QString localFolder, ProgressCallback progress,
                                               ArchiveAnnounced beforeUnpacking, FolderPullResult* result)
{
    // Unpacked as it arrives, on this thread: each piece of the body is at most one read of the
    // socket (256 KiB), so one call writes no more than that, and a slow disk slows the download
    // down instead of piling the archive up in memory or in a temporary file.
    std::optional<TarArchive::TarExtractor> extractor;
    std::optional<qint64> announced;
    qint64 received = 0;
    RequestOptions options;
    options.progress = std::move(progress);
    options.cancellable = true;
    options.onHead = [&](int status, std::optional<qint64> total) {
        if (status != 200)
            return; // a refusal's body is its reason, not an archive
        announced = total;
        if (beforeUnpacking)
            beforeUnpacking(total);
        asLocalDiskError([&] { extractor.emplace(localFolder); });
        if (result) {
            extractor->keepDigests();
            extractor->holdReplacements();
        }
    };
    options.onBody = [&](const QByteArray& piece) {
        if (!extractor)
            return;
        received += piece.size();
        if (extractor->isComplete())
            return; // padding after the end blocks
        appendReportingSlowWrite([&](const QByteArray& bytes) { asLocalDiskError([&] { extractor->write(bytes); }); },
                                 piece);
        // An archive that goes on past its announced size is not the one announced (and may never end).
        if (!extractor->isComplete() && announced && received > *announced)
            throw TransportError::operationFailed(
                localizedFormat("手机发来的归档超过了它宣布的 %lld 字节，已中止", {*announced}));
    };
    // Past its end blocks, and its announced size, the archive holds nothing more: whatever the
    // phone still sends (bytes without end) is not waited for.
    options.bodyComplete = [&] {
        return extractor && extractor->isComplete() && (!announced || received >= *announced);
    };
    const QString method = QStringLiteral("GET");
    const QString api = QStringLiteral("/downloadFolder");
    const std::optional<QString> remote = remoteDir;
    std::exception_ptr failure;
    try {
        const HttpResponse response = co_await performRequest(method, api, remote, std::move(options));
        if (response.status != 200)
            throw remoteOperationError(QStringLiteral("拉取文件夹"), response.status);
        // The body usually ends with the connection, so a cut-off archive looks complete to the
        // request: it is whole only with its end blocks and, when announced, all of its length.
        if (!extractor || (announced && received < *announced))
            throw TarArchive::TarError::truncated();
        extractor->finish();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A folder this pull made that holds nothing complete is not left behind.
        if (extractor)
            extractor->removeEmptyFoldersMade();
        std::rethrow_exception(failure);
    }
    if (result) {
        result->written = extractor->digests();
        result->held = extractor->takeHeld();
    }
}

void WiFiTransport::asLocalDiskError(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::system_error& error) {
        throw LocalDiskError(PartFile::writeFailureText(error.code().value(), systemErrorPath(error)));
    }
}

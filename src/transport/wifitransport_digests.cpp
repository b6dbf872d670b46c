// SHA-256 digests of files and folder trees, on this computer and as the phone reports them.
#include "wifitransport.h"

#include "digesttreedecoder.h"
#include "transporterror.h"

#include "common/filedigest.h"
#include "common/texttemplate.h"

#include <QStringDecoder>

namespace {

constexpr qsizetype digestLength = 64;

} // namespace

QCoro::Task<std::optional<QString>> WiFiTransport::remoteFileSHA256(QString remotePath)
{
    // Arguments as named locals: g++ 12 mishandles temporaries built inside a co_await expression.
    const QString method = QStringLiteral("GET");
    const QString api = QStringLiteral("/hash");
    const std::optional<QString> remote = remotePath;
    // Asked as part of a transfer's check: cancelling the transfer ends it too.
    RequestOptions options;
    options.cancellable = true;
    options.slowToAnswer = true; // the phone reads the whole file first
    const HttpResponse response = co_await performRequest(method, api, remote, std::move(options));
    if (response.status == 404)
        co_return std::nullopt;
    if (response.status != 200)
        throw TransportError::operationFailed(localizedFormat("读取远端哈希失败（HTTP %ld）", {response.status}));

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(response.body);
    if (decoder.hasError())
        co_return std::nullopt;
    text = text.trimmed().toLower();
    if (text.size() != digestLength)
        co_return std::nullopt;
    co_return text;
}

QCoro::Task<std::optional<DigestTree>> WiFiTransport::remoteTreeSHA256(QString remoteDir)
{
    const QString method = QStringLiteral("GET");
    const QString api = QStringLiteral("/hashTree");
    const std::optional<QString> remote = remoteDir;
    // Read as it arrives: a library of a million photos is a hundred megabytes of answer, never
    // held whole.
    DigestTreeDecoder decoder(m_treeLimits);
    bool decoding = false;
    RequestOptions options;
    // Asked as part of a transfer's check: cancelling the transfer ends it too.
    options.cancellable = true;
    options.slowToAnswer = true; // the phone may read every file before it writes a byte
    options.onHead = [&decoding](int status, std::optional<qint64>) { decoding = status == 200; };
    options.onBody = [&](const QByteArray& piece) {
        if (decoding)
            decoder.feed(piece);
    };
    const HttpResponse response = co_await performRequest(method, api, remote, std::move(options));
    if (response.status == 404)
        co_return std::nullopt;
    if (response.status != 200)
        throw TransportError::operationFailed(localizedFormat("读取远端目录哈希失败（HTTP %ld）", {response.status}));
    decoder.finish();
    co_return decoder.result();
}

std::optional<QString> WiFiTransport::sha256Hex(const QString& filePath, const std::atomic<bool>* abandon)
{
    return FileDigest::sha256Hex(filePath, abandon);
}

DigestTree WiFiTransport::sha256Manifest(const QString& dirPath, const std::atomic<bool>* abandon)
{
    return FileDigest::sha256Manifest(dirPath, abandon);
}

/*
 * Builds the transport's errors and turns them into text and into the shared error kinds. Each
 * factory fixes one Kind, and only operationFailed carries a text. description() and failureKind()
 * switch on the kind. remoteOperationError() maps a failed remote operation's HTTP status to one
 * of these errors.
 */
#include "transporterror.h"

#include "common/languagemanager.h"
#include "common/texttemplate.h"

TransportError TransportError::operationFailed(const QString& finishedText)
{
    return TransportError(Kind::operationFailed, finishedText);
}

TransportError TransportError::deviceNotConnected()
{
    return TransportError(Kind::deviceNotConnected, {});
}

bool TransportError::isPairingRequired(const std::exception& error)
{
    // dynamic_cast lets any std::exception be tested; errors of other types give false.
    const auto* transportError = dynamic_cast<const TransportError*>(&error);
    return transportError && transportError->kind() == Kind::pairingRequired;
}

TransportError TransportError::pairingRequired()
{
    return TransportError(Kind::pairingRequired, {});
}

QString TransportError::description() const
{
    switch (m_kind) {
    case Kind::deviceNotConnected:
        return localized("未检测到已连接的手机");
    case Kind::pairingRequired:
        return localized("手机端需要配对：请打开手机 App 的「连接管理」，把配对码输入到 PC");
    case Kind::operationFailed:
        // Only operationFailed reaches the stored text; the two fixed kinds were built with an
        // empty text.
        break;
    }
    return m_text;
}

TransportError remoteOperationError(const QString& operation, int status)
{
    const QString name = localized(operation);
    // 401 becomes pairingRequired, so isPairingRequired() recognises it. 403, 404 and 409 get
    // their own texts, and any other status, such as 500, gives the operation name with "HTTP
    // 500".
    switch (status) {
    case 401:
        return TransportError::pairingRequired();
    case 403:
        return TransportError::operationFailed(
            localizedFormat("%@失败：手机端拒绝该操作（不允许操作文件舱根）", {name}));
    case 404:
        return TransportError::operationFailed(
            localizedFormat("%@失败（HTTP 404）：文件不存在，或手机端 App 版本过旧（请在手机上更新后重试）", {name}));
    case 409:
        return TransportError::operationFailed(localizedFormat("%@失败：同名文件已存在", {name}));
    default:
        return TransportError::operationFailed(localizedFormat("%@失败（HTTP %ld）", {name, status}));
    }
}

ErrorKind TransportError::failureKind() const
{
    // operationFailed falls through to ErrorKind::other.
    switch (m_kind) {
    case Kind::deviceNotConnected:
        return ErrorKind::notConnected;
    case Kind::pairingRequired:
        return ErrorKind::pairingRequired;
    case Kind::operationFailed:
        break;
    }
    return ErrorKind::other;
}

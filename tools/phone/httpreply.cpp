/*
 * Builds HttpReply values and turns them into the status line and headers sent ahead of a streamed
 * body. The Dispatch factories wrap the three outcomes a route can give: a reply now, a future
 * that yields one later, or a sink that must take the request body first. Each factory sets only
 * one member and leaves the others empty or default.
 */
#include "httpreply.h"

#include "requestsink.h"

#include <QJsonDocument>

namespace phone {

// With no body and no content type, the head carries only the status line, "Content-Length: 0" and
// the close header.
HttpReply HttpReply::empty(int status)
{
    HttpReply reply;
    reply.status = status;
    return reply;
}

HttpReply HttpReply::text(int status, const QString& text)
{
    HttpReply reply;
    reply.status = status;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = ResponseBody::fromBytes(text.toUtf8());
    return reply;
}

// Status stays at the default 200; callers wanting another code change it on the result.
HttpReply HttpReply::json(const QJsonDocument& document)
{
    HttpReply reply;
    reply.contentType = "application/json";
    // Compact output keeps the body on one line; its UTF-8 byte count becomes the Content-Length.
    reply.body = ResponseBody::fromBytes(document.toJson(QJsonDocument::Compact));
    return reply;
}

QByteArray HttpReply::headBytes() const
{
    // For example, text(404, "x") gives "HTTP/1.1 404 Not Found", then Content-Type,
    // "Content-Length: 1", "Connection: close" and the blank line.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    // A close-delimited reply leaves out the length, so the client can only find the body's end
    // when the connection closes.
    if (!closeDelimited)
        head += "Content-Length: " + QByteArray::number(bodySize()) + "\r\n";
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    // Always the last header, since every connection carries exactly one request and is closed
    // after its answer.
    head += "Connection: close\r\n\r\n";
    return head;
}

QByteArray HttpReply::reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 417:
        return "Expectation Failed";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    case 507:
        return "Insufficient Storage";
    default:
        // Codes not listed still get a valid status line, for example "HTTP/1.1 418 Status".
        return "Status";
    }
}

Dispatch Dispatch::now(HttpReply reply)
{
    Dispatch dispatch;
    dispatch.reply = std::move(reply);
    return dispatch;
}

Dispatch Dispatch::deferred(QFuture<HttpReply> future)
{
    Dispatch dispatch;
    dispatch.later = std::move(future);
    return dispatch;
}

Dispatch Dispatch::takeBody(std::shared_ptr<RequestSink> sink)
{
    Dispatch dispatch;
    dispatch.sink = std::move(sink);
    return dispatch;
}

} // namespace phone

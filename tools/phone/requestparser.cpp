/*
 * Turns a connection's raw bytes into a RequestHead: feed() buffers until the blank line that ends
 * the head, parseHead() splits it into the request line and header lines, and checkFraming() then
 * looks across all headers for Host, Content-Length, Transfer-Encoding and Expect. Every failed
 * check goes through fail(), which records the reply status and text, drops the buffer and leaves
 * the parser failed for good. After the head is complete, further bytes collect in the buffer so
 * the caller can take the start of the body with takeLeftover(). percentDecode serves both the
 * path and each query key and value.
 */
#include "requestparser.h"

#include "common/hexdigit.h"

#include <QStringDecoder>

namespace phone {

namespace {

// RFC 9110 token characters: method names and header names.
bool isTokenChar(char c)
{
    // Bytes of 0x80 and above are negative as char and fall to the default, so non-ASCII names are
    // never tokens.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

bool isToken(QByteArrayView text)
{
    // An empty method or header name is refused through this check.
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// Optional whitespace is spaces and tabs only; other bytes at the ends are left for the
// control-character check.
QByteArrayView trimmedOws(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

} // namespace

std::optional<QString> RequestHead::queryItem(const QString& key) const
{
    // Linear scan in arrival order; for a repeated key the first item wins.
    for (const auto& item : query) {
        if (item.first == key)
            return item.second;
    }
    return std::nullopt;
}

// Stored names are lower case, so callers must pass a lower-case name; an absent header and an
// empty one both give an empty array.
QByteArray RequestHead::header(QByteArrayView lowerName) const
{
    for (const auto& item : headers) {
        if (item.first == lowerName)
            return item.second;
    }
    return {};
}

RequestParser::RequestParser(qsizetype headLimit) : m_headLimit(headLimit)
{ }

RequestParser::State RequestParser::feed(QByteArrayView data)
{
    // A failed parser ignores new bytes; a completed one keeps appending them, so takeLeftover()
    // returns everything after the head.
    if (m_state != State::needMore) {
        if (m_state == State::complete)
            m_buffer.append(data);
        return m_state;
    }
    // Only the last three old bytes can start a blank line that ends in the new ones.
    const qsizetype searchFrom = qMax<qsizetype>(0, m_buffer.size() - 3);
    m_buffer.append(data);
    const qsizetype end = m_buffer.indexOf("\r\n\r\n", searchFrom);
    if (end < 0) {
        // Without a terminator the buffer is cut off as soon as it passes the limit, so a client
        // cannot grow it without bound.
        if (m_buffer.size() > m_headLimit)
            return fail(431, QStringLiteral("request head too large"));
        return m_state;
    }
    // The limit covers the head plus its blank line: with the default 65536, a terminator ending
    // at byte 65537 fails.
    if (end + 4 > m_headLimit)
        return fail(431, QStringLiteral("request head too large"));
    // The terminator itself is dropped; any body bytes that arrived with it stay in the buffer.
    const QByteArray head = m_buffer.left(end);
    m_buffer.remove(0, end + 4);
    return parseHead(head);
}

QByteArray RequestParser::takeLeftover()
{
    QByteArray rest;
    rest.swap(m_buffer);
    return rest;
}

RequestParser::State RequestParser::fail(int status, const QString& text)
{
    m_state = State::failed;
    m_errorStatus = status;
    m_errorText = text;
    m_buffer.clear();
    return m_state;
}

RequestParser::State RequestParser::parseHead(QByteArrayView head)
{
    qsizetype lineStart = 0;
    bool first = true;
    // The head was cut before its terminator and has no trailing CRLF, so its last line ends at
    // head.size() and the step past it ends the loop.
    while (lineStart <= head.size()) {
        qsizetype lineEnd = head.indexOf(QByteArrayView("\r\n"), lineStart);
        if (lineEnd < 0)
            lineEnd = head.size();
        const QByteArrayView line = head.sliced(lineStart, lineEnd - lineStart);
        // A bare CR or LF inside a line is how request smuggling starts; refuse it.
        if (line.contains('\r') || line.contains('\n'))
            return fail(400, QStringLiteral("stray line break in the request head"));
        if (first) {
            if (!parseRequestLine(line))
                return m_state;
            first = false;
        } else if (!parseHeaderLine(line)) {
            return m_state;
        }
        lineStart = lineEnd + 2;
    }
    if (!checkFraming())
        return m_state;
    m_state = State::complete;
    return m_state;
}

bool RequestParser::parseRequestLine(QByteArrayView line)
{
    const qsizetype firstSpace = line.indexOf(' ');
    const qsizetype lastSpace = line.lastIndexOf(' ');
    // firstSpace <= 0 catches a missing space and a leading space; equal positions mean there is
    // only one space, so there is no separate version part.
    if (firstSpace <= 0 || lastSpace == firstSpace) {
        fail(400, QStringLiteral("malformed request line"));
        return false;
    }
    const QByteArrayView method = line.first(firstSpace);
    const QByteArrayView target = line.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
    const QByteArrayView version = line.sliced(lastSpace + 1);
    // With a doubled space, e.g. "GET  /a HTTP/1.1", the target starts with a space and is
    // refused.
    if (!isToken(method) || target.isEmpty() || target.contains(' ')) {
        fail(400, QStringLiteral("malformed request line"));
        return false;
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        // A version shaped like "HTTP/x.y", e.g. "HTTP/2.0", gets 505; anything else is simply
        // malformed.
        const bool looksLikeHttp = version.size() == 8 && version.startsWith("HTTP/") && version[6] == '.';
        fail(looksLikeHttp ? 505 : 400, QStringLiteral("unsupported protocol version"));
        return false;
    }
    // Only "HTTP/1.1" and "HTTP/1.0" reach here, so the last character alone decides.
    m_head.minorVersion = version.back() == '1' ? 1 : 0;
    m_head.method = method.toByteArray();
    m_head.target = target.toByteArray();
    return parseTarget(target);
}

bool RequestParser::parseTarget(QByteArrayView target)
{
    // Only the origin form "/path?query"; raw UTF-8 is allowed (the client sends Chinese
    // names unescaped), control characters are not.
    if (target.front() != '/') {
        fail(400, QStringLiteral("request target must start with /"));
        return false;
    }
    for (char c : target) {
        const auto byte = static_cast<unsigned char>(c);
        // Below 0x21 covers space and every control byte; bytes of 0x80 and above pass, which lets
        // raw UTF-8 through.
        if (byte < 0x21 || byte == 0x7f || c == '#') {
            fail(400, QStringLiteral("invalid character in request target"));
            return false;
        }
    }
    // The target is split at the first raw '?' before decoding, so an escaped "%3F" stays part of
    // the path.
    const qsizetype question = target.indexOf('?');
    const QByteArrayView rawPath = question < 0 ? target : target.first(question);
    const std::optional<QString> path = percentDecode(rawPath);
    if (!path) {
        fail(400, QStringLiteral("malformed request path"));
        return false;
    }
    m_head.path = *path;
    if (question < 0)
        return true;

    const QByteArrayView rawQuery = target.sliced(question + 1);
    // Empty items, e.g. from "a=1&&b", are skipped; an item without '=' gets an empty value, and a
    // '+' stays a plus since only %XX escapes are decoded.
    for (QByteArrayView item : QByteArray::fromRawData(rawQuery.data(), rawQuery.size()).split('&')) {
        if (item.isEmpty())
            continue;
        const qsizetype equals = item.indexOf('=');
        const std::optional<QString> key = percentDecode(equals < 0 ? item : item.first(equals));
        const std::optional<QString> value = percentDecode(equals < 0 ? QByteArrayView() : item.sliced(equals + 1));
        if (!key || !value) {
            fail(400, QStringLiteral("malformed query item"));
            return false;
        }
        // Repeated keys are all kept in order; queryItem() returns the first one.
        m_head.query.append({*key, *value});
    }
    return true;
}

bool RequestParser::parseHeaderLine(QByteArrayView line)
{
    if (line.isEmpty() || line.front() == ' ' || line.front() == '\t') {
        // Folded continuation lines are obsolete and ambiguous.
        fail(400, QStringLiteral("folded or empty header line"));
        return false;
    }
    const qsizetype colon = line.indexOf(':');
    // A colon at position 0 or none at all is refused, and the name must be a token, so "Host :"
    // with a space before the colon fails.
    if (colon <= 0 || !isToken(line.first(colon))) {
        fail(400, QStringLiteral("malformed header line"));
        return false;
    }
    const QByteArrayView value = trimmedOws(line.sliced(colon + 1));
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Tabs and bytes of 0x80 and above may appear in a value; other control bytes and DEL may
        // not.
        if ((byte < 0x20 && c != '\t') || byte == 0x7f) {
            fail(400, QStringLiteral("control character in a header value"));
            return false;
        }
    }
    // Only the name is lower-cased for header() lookups; the value keeps its case.
    m_head.headers.append({line.first(colon).toByteArray().toLower(), value.toByteArray()});
    return true;
}

bool RequestParser::checkFraming()
{
    int hosts = 0;
    for (const auto& [name, value] : m_head.headers) {
        if (name == "host") {
            ++hosts;
        } else if (name == "content-length") {
            // Digits only: "+5", "5, 5" and the like are refused rather than guessed at.
            bool ok = !value.isEmpty() && value.size() <= 18;
            for (char c : value)
                ok = ok && c >= '0' && c <= '9';
            if (!ok) {
                fail(400, QStringLiteral("invalid Content-Length"));
                return false;
            }
            const qint64 length = value.toLongLong();
            // Repeats that agree, e.g. two "5" headers, pass; "5" and "6" are refused.
            if (m_head.hasContentLength && length != m_head.contentLength) {
                fail(400, QStringLiteral("conflicting Content-Length headers"));
                return false;
            }
            m_head.contentLength = length;
            m_head.hasContentLength = true;
        } else if (name == "transfer-encoding") {
            // Bodies are framed by Content-Length only; a chunked body is not accepted.
            fail(501, QStringLiteral("Transfer-Encoding is not supported"));
            return false;
        } else if (name == "expect") {
            // Only "100-continue" is understood, in any letter case; the caller learns of it
            // through expectsContinue.
            if (value.compare("100-continue", Qt::CaseInsensitive) != 0) {
                fail(417, QStringLiteral("unsupported expectation"));
                return false;
            }
            m_head.expectsContinue = true;
        }
    }
    // HTTP/1.1 demands exactly one Host header; its value is not checked (the client
    // always sends "tarnivox", whatever the address).
    if (hosts > 1 || (hosts == 0 && m_head.minorVersion == 1)) {
        fail(400, QStringLiteral("missing or repeated Host header"));
        return false;
    }
    return true;
}

std::optional<QString> RequestParser::percentDecode(QByteArrayView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        // An escape needs two more characters: "%4" at the end of the text is refused.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexDigitValue(text[i + 1]);
        const int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Example: "%C3%A9" becomes the bytes 0xC3 0xA9, which decode below to one character.
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    // NUL is refused even when it arrives escaped as %00.
    if (bytes.contains('\0'))
        return std::nullopt;
    // Invalid UTF-8 sets hasError, which makes the whole path or query item malformed instead of
    // letting replacement characters through.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return result;
}

} // namespace phone

/*
 * A push JSON parser: bytes arrive through feed() in chunks of any size, a state machine walks
 * them one byte at a time, and each value, key and container edge is reported to the Handler as
 * soon as it ends, so no document tree is ever built. m_stack records which containers are open,
 * and m_token gathers the text of the string, key or number in progress. The Limits cap both
 * nesting depth and token length. A number at the very end has no byte after it to end it, so
 * finish() must be called once the input is exhausted. Every failure throws Error carrying the
 * byte position.
 */
#include "jsonstreamreader.h"

#include "common/hexdigit.h"

#include <QUtf8StringView>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isNumber(QByteArrayView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && text[i] == '-')
        ++i;
    if (i == n || !isDigit(text[i]))
        return false;
    // A leading zero takes no further digits, so "01" stops after the zero and is rejected by the
    // final check.
    if (text[i] == '0')
        ++i;
    else
        while (i < n && isDigit(text[i]))
            ++i;
    if (i < n && text[i] == '.') {
        ++i;
        if (i == n || !isDigit(text[i]))
            return false;
        while (i < n && isDigit(text[i]))
            ++i;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (i == n || !isDigit(text[i]))
            return false;
        while (i < n && isDigit(text[i]))
            ++i;
    }
    // Anything left over, such as "1-2" or "1e+", which the number state gathers loosely, fails
    // here.
    return i == n;
}

} // namespace

JsonStreamReader::Handler::~Handler() = default;

JsonStreamReader::JsonStreamReader(Handler& handler, Limits limits) : m_handler(handler), m_limits(limits)
{ }

// m_offset counts the bytes consumed before the one being handled, across every feed() call, so
// the message names that byte's zero-based position in the whole stream.
void JsonStreamReader::fail(const char* what) const
{
    throw Error(std::string(what) + " at byte " + std::to_string(m_offset));
}

void JsonStreamReader::feed(QByteArrayView bytes)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        // Most of a listing is the plain bytes of its strings: taken a run at a time.
        if (m_state == State::string && m_highSurrogate == 0) {
            const char* run = p;
            // The run stops at a quote, a backslash or a control byte, which leaves each of them
            // for take(). Raw bytes are not checked here; endString() validates the whole token,
            // so a multibyte character split across two feed() calls still passes.
            while (run < end && *run != '"' && *run != '\\' && static_cast<unsigned char>(*run) >= 0x20)
                ++run;
            if (run > p) {
                if (m_token.size() + (run - p) > m_limits.maxString)
                    fail("string too long");
                m_token.append(p, run - p);
                m_offset += run - p;
                p = run;
                continue;
            }
        }
        // take() runs before m_offset moves, which is why fail() reports the offending byte
        // itself.
        take(*p++);
        ++m_offset;
    }
}

void JsonStreamReader::finish()
{
    // A number is only ended by the byte after it, so a document that is a bare number such as
    // "42" is reported here.
    if (m_state == State::number)
        endNumber();
    // Text that stops inside a string or an open container fails here.
    if (m_state != State::done)
        fail("the text ended early");
}

void JsonStreamReader::take(char c)
{
    switch (m_state) {
    case State::value:
        if (!isBlank(c))
            beginValue(c);
        return;
    case State::valueOrEnd:
        if (isBlank(c))
            return;
        // An empty container closes straight away; after a comma the state is key or value
        // instead, so a trailing comma as in "[1,]" or {"a":1,} is rejected.
        if (c == ']') {
            m_stack.pop_back();
            m_handler.endArray();
            afterValue();
            return;
        }
        beginValue(c);
        return;
    case State::keyOrEnd:
    case State::key:
        if (isBlank(c))
            return;
        if (c == '}' && m_state == State::keyOrEnd) {
            m_stack.pop_back();
            m_handler.endObject();
            afterValue();
            return;
        }
        if (c != '"')
            fail("a key was expected");
        m_token.clear();
        m_tokenIsKey = true;
        m_state = State::string;
        return;
    case State::colon:
        if (isBlank(c))
            return;
        if (c != ':')
            fail("':' was expected");
        m_state = State::value;
        return;
    case State::commaOrEnd: {
        if (isBlank(c))
            return;
        // commaOrEnd is only set by afterValue() while a container is open, so the stack has a top
        // here.
        const Container top = m_stack.back();
        if (c == ',') {
            m_state = top == Container::object ? State::key : State::value;
            return;
        }
        if ((c == '}' && top == Container::object) || (c == ']' && top == Container::array)) {
            m_stack.pop_back();
            if (top == Container::object)
                m_handler.endObject();
            else
                m_handler.endArray();
            afterValue();
            return;
        }
        fail("',' or the end of the container was expected");
    }
    case State::string:
        // While a high surrogate waits, the only byte allowed is the backslash that begins its low
        // half.
        if (m_highSurrogate != 0 && c != '\\')
            fail("a lone surrogate");
        if (c == '"') {
            endString();
        } else if (c == '\\') {
            m_state = State::escape;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            fail("a control character in a string");
        } else {
            if (m_token.size() >= m_limits.maxString)
                fail("string too long");
            m_token.append(c);
        }
        return;
    case State::escape: {
        if (m_highSurrogate != 0 && c != 'u')
            fail("a lone surrogate");
        char decoded = 0;
        switch (c) {
        case '"':
            decoded = '"';
            break;
        case '\\':
            decoded = '\\';
            break;
        case '/':
            decoded = '/';
            break;
        case 'b':
            decoded = '\b';
            break;
        case 'f':
            decoded = '\f';
            break;
        case 'n':
            decoded = '\n';
            break;
        case 'r':
            decoded = '\r';
            break;
        case 't':
            decoded = '\t';
            break;
        case 'u':
            m_unicode = 0;
            m_unicodeDigits = 0;
            m_state = State::unicode;
            return;
        default:
            fail("an unknown escape");
        }
        if (m_token.size() >= m_limits.maxString)
            fail("string too long");
        m_token.append(decoded);
        m_state = State::string;
        return;
    }
    case State::unicode: {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            fail("a bad \\u escape");
        m_unicode = m_unicode * 16 + char32_t(digit);
        if (++m_unicodeDigits < 4)
            return;
        m_state = State::string;
        const char32_t point = m_unicode;
        if (m_highSurrogate != 0) {
            if (point < 0xDC00 || point > 0xDFFF)
                fail("a lone surrogate");
            appendCodePoint(0x10000 + ((m_highSurrogate - 0xD800) << 10) + (point - 0xDC00));
            m_highSurrogate = 0;
        } else if (point >= 0xD800 && point <= 0xDBFF) {
            m_highSurrogate = point;
        } else if (point >= 0xDC00 && point <= 0xDFFF) {
            fail("a lone surrogate");
        } else {
            appendCodePoint(point);
        }
        return;
    }
    case State::number:
        // The token is gathered loosely and checked against the grammar only in endNumber().
        if (isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E') {
            if (m_token.size() >= m_limits.maxString)
                fail("number too long");
            m_token.append(c);
            return;
        }
        endNumber();
        // The byte that ended the number is handled again in the new state, so a ',' or ']' right
        // after it still counts.
        take(c);
        return;
    case State::literal:
        // m_literalPos starts at 1 because beginValue() has already matched the first letter.
        if (c != m_literal[m_literalPos])
            fail("an unknown word");
        // The literal is reported only once it is matched to its terminating zero, so "tru"
        // followed by a comma fails on the comma.
        if (m_literal[++m_literalPos] != '\0')
            return;
        if (m_literal[0] == 'n')
            m_handler.null();
        else
            m_handler.boolean(m_literal[0] == 't');
        afterValue();
        return;
    case State::done:
        if (!isBlank(c))
            fail("more after the value");
        return;
    }
}

void JsonStreamReader::beginValue(char c)
{
    switch (c) {
    case '{':
    case '[':
        // The check comes before the push, so at most maxDepth containers are ever open at once.
        if (int(m_stack.size()) >= m_limits.maxDepth)
            fail("nested too deeply");
        m_stack.push_back(c == '{' ? Container::object : Container::array);
        if (c == '{') {
            m_handler.beginObject();
            m_state = State::keyOrEnd;
        } else {
            m_handler.beginArray();
            m_state = State::valueOrEnd;
        }
        return;
    case '"':
        m_token.clear();
        m_tokenIsKey = false;
        m_state = State::string;
        return;
    case 't':
    case 'f':
    case 'n':
        m_literal = c == 't' ? "true" : c == 'f' ? "false" : "null";
        m_literalPos = 1;
        m_state = State::literal;
        return;
    default:
        if (c == '-' || isDigit(c)) {
            m_token = QByteArray(1, c);
            m_state = State::number;
            return;
        }
        fail("a value was expected");
    }
}

void JsonStreamReader::appendCodePoint(char32_t point)
{
    char utf8[4];
    qsizetype length = 0;
    // These are UTF-8 lengths of one to four bytes. For example, U+00E9 becomes 0xC0 | 0x03 =
    // 0xC3, then 0x80 | 0x29 = 0xA9.
    if (point < 0x80) {
        utf8[length++] = char(point);
    } else if (point < 0x800) {
        utf8[length++] = char(0xC0 | (point >> 6));
        utf8[length++] = char(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        utf8[length++] = char(0xE0 | (point >> 12));
        utf8[length++] = char(0x80 | ((point >> 6) & 0x3F));
        utf8[length++] = char(0x80 | (point & 0x3F));
    } else {
        utf8[length++] = char(0xF0 | (point >> 18));
        utf8[length++] = char(0x80 | ((point >> 12) & 0x3F));
        utf8[length++] = char(0x80 | ((point >> 6) & 0x3F));
        utf8[length++] = char(0x80 | (point & 0x3F));
    }
    // The whole sequence is added or none of it, so a character never ends up cut off at the
    // limit.
    if (m_token.size() + length > m_limits.maxString)
        fail("string too long");
    m_token.append(utf8, length);
}

void JsonStreamReader::endString()
{
    if (m_highSurrogate != 0)
        fail("a lone surrogate");
    // This checks the raw bytes that were appended without looking at them, together with what the
    // escapes produced.
    if (!QUtf8StringView(m_token).isValidUtf8())
        fail("a string that is not UTF-8");
    if (m_tokenIsKey) {
        m_handler.key(m_token);
        m_state = State::colon;
        return;
    }
    m_handler.string(m_token);
    afterValue();
}

void JsonStreamReader::endNumber()
{
    if (!isNumber(m_token))
        fail("a malformed number");
    m_handler.number(m_token);
    afterValue();
}

void JsonStreamReader::afterValue()
{
    m_state = m_stack.empty() ? State::done : State::commaOrEnd;
}

std::optional<qint64> JsonStreamReader::integerOf(QByteArrayView number)
{
    // Only digits, with an optional leading '-', take the exact integer path. A lone "-" or a
    // value beyond 64 bits makes toLongLong fail and yields nullopt.
    bool plain = !number.isEmpty();
    for (qsizetype i = 0; i < number.size() && plain; ++i)
        plain = isDigit(number[i]) || (i == 0 && number[i] == '-');
    if (plain) {
        bool ok = false;
        const qint64 value = number.toLongLong(&ok);
        if (ok)
            return value;
        return std::nullopt;
    }
    // Written otherwise, it is what a double reads, and exact only up to 2^53.
    const std::string text(number.data(), size_t(number.size()));
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be consumed, finite and whole. For example, "1e3" gives 1000, while
    // "1.5" and "1e20" (above 2^53) give nullopt.
    if (end != text.c_str() + text.size() || !std::isfinite(value) || value != std::floor(value)
        || std::fabs(value) > 9007199254740992.0)
        return std::nullopt;
    return qint64(value);
}

#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <QtGlobal>

#include <optional>
#include <stdexcept>
#include <vector>

// Reads JSON as it arrives, piece by piece, and tells a handler what it finds (as SAX does for
// XML): a listing or a digest tree of a million entries is never held whole, neither as text nor
// as a document. Strictly JSON (RFC 8259): one value, strings of valid UTF-8, no trailing commas.
class JsonStreamReader
{
public:
    class Handler
    {
    public:
        virtual ~Handler();
        virtual void beginObject() = 0;
        virtual void endObject() = 0;
        virtual void beginArray() = 0;
        virtual void endArray() = 0;
        // An object's key; the value follows.
        virtual void key(QByteArrayView utf8) = 0;
        virtual void string(QByteArrayView utf8) = 0;
        // The number as written ("-12", "1.5e3").
        virtual void number(QByteArrayView text) = 0;
        virtual void boolean(bool value) = 0;
        virtual void null() = 0;
    };

    // Not JSON, or past a limit.
    class Error : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    struct Limits
    {
        int maxDepth = 64;             // objects and arrays inside each other
        qsizetype maxString = 1 << 16; // bytes of one string or number, escapes decoded
    };

    explicit JsonStreamReader(Handler& handler) : JsonStreamReader(handler, Limits{}) { }
    JsonStreamReader(Handler& handler, Limits limits);

    // The next bytes of the text; throws Error at the first byte that cannot belong to it.
    void feed(QByteArrayView bytes);
    // The text has ended: throws Error unless it held exactly one whole value.
    void finish();

    // Whole numbers written as such ("-12", not "1.2e1"), or a whole number small enough to be exact
    // written otherwise ("1e3", "12.0"); nothing for anything else.
    static std::optional<qint64> integerOf(QByteArrayView number);

private:
    enum class State {
        value,      // a value is expected
        valueOrEnd, // just after "[": a value or "]"
        keyOrEnd,   // just after "{": a key or "}"
        key,        // after "," in an object
        colon,
        commaOrEnd,
        string,
        escape,
        unicode, // the four hex digits after "\u"
        number,
        literal,
        done,
    };
    enum class Container : char { object, array };

    void take(char c);
    void beginValue(char c);
    void endString();
    void endNumber();
    void afterValue();
    void appendCodePoint(char32_t point);
    [[noreturn]] void fail(const char* what) const;

    Handler& m_handler;
    Limits m_limits;
    State m_state = State::value;
    std::vector<Container> m_stack;
    QByteArray m_token; // the string, number or literal being read
    bool m_tokenIsKey = false;
    const char* m_literal = nullptr;
    int m_literalPos = 0;
    char32_t m_unicode = 0;
    int m_unicodeDigits = 0;
    char32_t m_highSurrogate = 0;
    qint64 m_offset = 0; // bytes read so far, for error texts
};

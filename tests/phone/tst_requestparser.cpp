/*
 * Checks RequestParser, which is fed raw bytes in pieces of any size and reports needMore,
 * complete or failed. Once complete, head() gives the method, path, decoded query items and a
 * header lookup that ignores case, and takeLeftover() returns the bytes after the head. Once
 * failed, errorStatus() and errorText() give the HTTP status to answer with and a reason, and a
 * further feed still reports failed. The static percentDecode turns percent-encoded bytes into
 * UTF-8 text, or nothing when they are invalid, and a size given to the constructor caps the head.
 */
#include "requestparser.h"

#include <QTest>

using phone::RequestParser;

class TestRequestParser : public QObject
{
    Q_OBJECT

private slots:
    void decodesTargetAndHeaders();
    void sameResultWhateverTheReadSizes();
    void rejectsMalformedHeads_data();
    void rejectsMalformedHeads();
    void capsTheHeadSize();
    void percentDecoding_data();
    void percentDecoding();
};

void TestRequestParser::decodesTargetAndHeaders()
{
    RequestParser parser;
    // The target mixes percent-encoded UTF-8, an empty value and a key with no '=', and the
    // Content-Length name is upper-case with spaces around its value, so lookup must ignore case
    // and the value must be trimmed.
    const QByteArray head = "POST /rename?path=/%E7%85%A7%E7%89%87/a%20b.txt&to=%E6%96%B0/c&empty=&flag HTTP/1.1\r\n"
                            "Host: tarnivox\r\n"
                            "X-QVX-Client: 0F6C1D6E-1111-2222-3333-444455556666\r\n"
                            "CONTENT-LENGTH:  0 \r\n"
                            "Connection: close\r\n\r\n";
    QCOMPARE(parser.feed(head), RequestParser::State::complete);
    const phone::RequestHead& h = parser.head();
    QCOMPARE(h.method, QByteArray("POST"));
    QCOMPARE(h.path, QStringLiteral("/rename"));
    QCOMPARE(h.queryItem(QStringLiteral("path")), QStringLiteral("/照片/a b.txt"));
    QCOMPARE(h.queryItem(QStringLiteral("to")), QStringLiteral("新/c"));
    // empty= yields an empty string that is present, flag without '=' is present too, and missing
    // is absent, so callers tell the three apart through std::optional.
    QCOMPARE(h.queryItem(QStringLiteral("empty")), QString());
    QVERIFY(h.queryItem(QStringLiteral("flag")).has_value());
    QVERIFY(!h.queryItem(QStringLiteral("missing")).has_value());
    QCOMPARE(h.header("x-qvx-client"), QByteArray("0F6C1D6E-1111-2222-3333-444455556666"));
    // hasContentLength records that the header was sent, separately from its value of 0.
    QVERIFY(h.hasContentLength);
    QCOMPARE(h.contentLength, 0);

    // The client sends Chinese letters as raw UTF-8 bytes; they must arrive intact.
    RequestParser raw;
    // Bytes above 0x7F in the target are read as UTF-8 even without percent-encoding.
    QCOMPARE(raw.feed("GET /list?path=/" + QStringLiteral("相册").toUtf8() + " HTTP/1.1\r\nHost: x\r\n\r\n"),
             RequestParser::State::complete);
    QCOMPARE(raw.head().queryItem(QStringLiteral("path")), QStringLiteral("/相册"));
    // No Content-Length header leaves hasContentLength false.
    QVERIFY(!raw.head().hasContentLength);
}

void TestRequestParser::sameResultWhateverTheReadSizes()
{
    const QByteArray request = "POST /upload?path=/x HTTP/1.1\r\nHost: tarnivox\r\n"
                               "Content-Length: 11\r\nExpect: 100-continue\r\n\r\nhello world";
    // Feeds the same request in slices of 1, 2, 3 and 7 bytes and then whole; the last slice is
    // cut to what remains.
    for (int step : {1, 2, 3, 7, int(request.size())}) {
        RequestParser parser;
        RequestParser::State state = RequestParser::State::needMore;
        for (qsizetype at = 0; at < request.size(); at += step)
            state = parser.feed(QByteArrayView(request).sliced(at, qMin<qsizetype>(step, request.size() - at)));
        // Only the state after the last feed is checked; with small steps the head ends before the
        // body, so the later feeds must keep the state complete and gather the body into the
        // leftover.
        QCOMPARE(state, RequestParser::State::complete);
        QCOMPARE(parser.head().contentLength, 11);
        // Expect: 100-continue is accepted and recorded, not refused.
        QVERIFY(parser.head().expectsContinue);
        QCOMPARE(parser.takeLeftover(), QByteArray("hello world"));
    }
}

void TestRequestParser::rejectsMalformedHeads_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("status");

    // Every row must fail with its status: 400 for malformed syntax, 505 for an unsupported
    // version, 501 for a chunked body and 417 for the unknown expectation.
    const QByteArray host = "Host: tarnivox\r\n";
    QTest::newRow("bare LF line ends") << QByteArray("GET /info HTTP/1.1\nHost: x\n\r\n\r\n") << 400;
    QTest::newRow("CR inside a line") << QByteArray("GET /info HTTP/1.1\r\nHost: a\rb\r\n\r\n") << 400;
    QTest::newRow("no version") << QByteArray("GET /info\r\n" + host + "\r\n") << 400;
    QTest::newRow("lower-case version") << QByteArray("GET /info http/1.1\r\n" + host + "\r\n") << 400;
    QTest::newRow("HTTP/2.0") << QByteArray("GET /info HTTP/2.0\r\n" + host + "\r\n") << 505;
    QTest::newRow("double space") << QByteArray("GET  /info HTTP/1.1\r\n" + host + "\r\n") << 400;
    QTest::newRow("absolute target") << QByteArray("GET http://x/info HTTP/1.1\r\n" + host + "\r\n") << 400;
    QTest::newRow("empty method") << QByteArray(" /info HTTP/1.1\r\n" + host + "\r\n") << 400;
    QTest::newRow("method with slash") << QByteArray("G/T /info HTTP/1.1\r\n" + host + "\r\n") << 400;
    QTest::newRow("control char in target") << QByteArray("GET /in\x01fo HTTP/1.1\r\n" + host + "\r\n") << 400;
    QTest::newRow("header without colon") << QByteArray("GET /info HTTP/1.1\r\n" + host + "Oops\r\n\r\n") << 400;
    QTest::newRow("space before colon") << QByteArray("GET /info HTTP/1.1\r\n" + host + "Name : v\r\n\r\n") << 400;
    QTest::newRow("folded header") << QByteArray("GET /info HTTP/1.1\r\n" + host + "A: b\r\n c\r\n\r\n") << 400;
    QTest::newRow("no Host on 1.1") << QByteArray("GET /info HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("two Hosts") << QByteArray("GET /info HTTP/1.1\r\n" + host + host + "\r\n") << 400;
    QTest::newRow("signed length") << QByteArray("POST /upload HTTP/1.1\r\n" + host + "Content-Length: +5\r\n\r\n")
                                   << 400;
    QTest::newRow("negative length") << QByteArray("POST /upload HTTP/1.1\r\n" + host + "Content-Length: -1\r\n\r\n")
                                     << 400;
    QTest::newRow("list length") << QByteArray("POST /upload HTTP/1.1\r\n" + host + "Content-Length: 5, 5\r\n\r\n")
                                 << 400;
    // Twenty digits exceed what a 64-bit length can hold, so the value must be refused rather than
    // overflow.
    QTest::newRow("huge length") << QByteArray("POST /upload HTTP/1.1\r\n" + host
                                               + "Content-Length: 99999999999999999999\r\n\r\n")
                                 << 400;
    QTest::newRow("conflicting lengths") << QByteArray("POST /upload HTTP/1.1\r\n" + host
                                                       + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n")
                                         << 400;
    QTest::newRow("chunked body") << QByteArray("POST /upload HTTP/1.1\r\n" + host
                                                + "Transfer-Encoding: chunked\r\n\r\n")
                                  << 501;
    QTest::newRow("odd expectation") << QByteArray("POST /upload HTTP/1.1\r\n" + host + "Expect: magic\r\n\r\n") << 417;
    QTest::newRow("bad escape") << QByteArray("GET /list?path=/%G1 HTTP/1.1\r\n" + host + "\r\n") << 400;
    QTest::newRow("cut escape") << QByteArray("GET /list?path=/a%2 HTTP/1.1\r\n" + host + "\r\n") << 400;
    // A decoded NUL is refused even though %00 is a well-formed escape.
    QTest::newRow("escaped NUL") << QByteArray("GET /list?path=/a%00.txt HTTP/1.1\r\n" + host + "\r\n") << 400;
    // Invalid UTF-8 is refused whether it arrives escaped or as raw bytes.
    QTest::newRow("invalid UTF-8") << QByteArray("GET /list?path=/%FF%FE HTTP/1.1\r\n" + host + "\r\n") << 400;
    QTest::newRow("raw invalid UTF-8") << QByteArray("GET /list?path=/\xC3( HTTP/1.1\r\n" + host + "\r\n") << 400;
}

void TestRequestParser::rejectsMalformedHeads()
{
    QFETCH(QByteArray, head);
    QFETCH(int, status);
    RequestParser parser;
    QCOMPARE(parser.feed(head), RequestParser::State::failed);
    QCOMPARE(parser.errorStatus(), status);
    // Every failure carries a reason text as well as a status.
    QVERIFY(!parser.errorText().isEmpty());
    // Once failed, more bytes change nothing.
    QCOMPARE(parser.feed("GET /info HTTP/1.1\r\nHost: x\r\n\r\n"), RequestParser::State::failed);
}

void TestRequestParser::capsTheHeadSize()
{
    // A head that never ends is refused as soon as it passes the cap, not when it ends.
    RequestParser endless(1024);
    // With a cap of 1024 the parser must fail with 431 while the head is still growing; the
    // request line and Host take 29 bytes, still under the cap.
    QCOMPARE(endless.feed("GET /info HTTP/1.1\r\nHost: x\r\n"), RequestParser::State::needMore);
    // Each filler line is 112 bytes: after eight the head holds 925 bytes and the ninth brings it
    // to 1037, past the cap, so the limit of 11 leaves some slack; the 100-line bound only stops
    // the loop if the cap never trips.
    const QByteArray filler = "X-Filler: " + QByteArray(100, 'a') + "\r\n";
    RequestParser::State state = RequestParser::State::needMore;
    int lines = 0;
    while (state == RequestParser::State::needMore && lines < 100) {
        state = endless.feed(filler);
        ++lines;
    }
    QCOMPARE(state, RequestParser::State::failed);
    QCOMPARE(endless.errorStatus(), 431);
    QVERIFY(lines <= 11);

    // A complete head over the cap in one read is refused too; one just under it passes.
    const QByteArray start = "GET /info HTTP/1.1\r\nHost: x\r\nX-Pad: ";
    // start is 36 bytes and end 4, so the padding makes the whole head, blank line included,
    // exactly 1025 bytes and then exactly 1024: the cap counts the full head, and a head equal to
    // it passes.
    const QByteArray end = "\r\n\r\n";
    RequestParser over(1024);
    QCOMPARE(over.feed(start + QByteArray(1025 - start.size() - end.size(), 'b') + end), RequestParser::State::failed);
    QCOMPARE(over.errorStatus(), 431);
    RequestParser under(1024);
    QCOMPARE(under.feed(start + QByteArray(1024 - start.size() - end.size(), 'b') + end),
             RequestParser::State::complete);
}

void TestRequestParser::percentDecoding_data()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("decoded");

    // percentDecode returns nothing for invalid input and the decoded text otherwise.
    QTest::newRow("plain") << QByteArray("abc") << true << QStringLiteral("abc");
    QTest::newRow("space and slash") << QByteArray("a%20b%2Fc") << true << QStringLiteral("a b/c");
    QTest::newRow("lower-case hex") << QByteArray("%e5%a4%a7") << true << QStringLiteral("大");
    // '+' is not turned into a space the way form encoding would.
    QTest::newRow("plus stays plus") << QByteArray("a+b") << true << QStringLiteral("a+b");
    // Escaped dots decode to plain '..' text; this function does not reject dot segments.
    QTest::newRow("dot dot") << QByteArray("%2e%2E") << true << QStringLiteral("..");
    QTest::newRow("percent at end") << QByteArray("abc%") << false << QString();
    // An overlong encoding of '/' is invalid UTF-8, so it must not decode to a slash.
    QTest::newRow("overlong UTF-8 slash") << QByteArray("%C0%AF") << false << QString();
}

void TestRequestParser::percentDecoding()
{
    QFETCH(QByteArray, encoded);
    QFETCH(bool, valid);
    QFETCH(QString, decoded);
    const std::optional<QString> result = RequestParser::percentDecode(encoded);
    QCOMPARE(result.has_value(), valid);
    if (valid)
        QCOMPARE(*result, decoded);
}

QTEST_GUILESS_MAIN(TestRequestParser)
#include "tst_requestparser.moc"

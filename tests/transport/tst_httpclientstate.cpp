/*
 * Drives HTTPClientState directly with byte strings and no socket. Each test appends raw response
 * bytes, calls tryParseHeader, then checks the ParseResult and what the accessors report. The
 * order the tests rely on is: append, then tryParseHeader until it returns parsed, then
 * takePending to drain body bytes, with bodyReceived counting what was handed out. The refusals
 * tested here (bad or conflicting length, oversized head) leave headerParsed false, and
 * badContentLength keeps the offending text so an error message can quote it. The last test checks
 * that finish acts as a one-time latch.
 */
#include "transport/httpclientstate.h"

#include <QTest>

// The head parser on its own: what counts as a head, which headers are read, where the body starts.
class HttpClientStateTest : public QObject
{
    Q_OBJECT

private slots:
    void headersAreReadInAnyCase_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("contentLength");
        QTest::addColumn<qint64>("totalBytes");
        QTest::addColumn<QString>("verified");
        // notGiven is what contentLength and archiveTotalBytes report when the header was absent
        // or unusable, so rows compare against it rather than against a literal.
        const qint64 none = HTTPClientState::notGiven;
        QTest::newRow("plain") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n") << 200 << 5LL << none << "";
        QTest::newRow("upper case, tabs")
            << QByteArray("HTTP/1.1 404 Not Found\r\nCONTENT-LENGTH:\t7 \r\n") << 404 << 7LL << none << "";
        QTest::newRow("archive total and verified")
            << QByteArray("HTTP/1.0 200\r\nx-qvx-total-bytes: 123\r\nX-QVX-Verified: sha256:ab:cd\r\n") << 200 << none
            << 123LL << "sha256:ab:cd";
        // A header with nothing after the colon and a line with no colon are both skipped:
        // contentLength stays notGiven and the head is still parsed, not refused.
        QTest::newRow("line without value is ignored")
            << QByteArray("HTTP/1.1 500 X\r\nContent-Length:\r\nweird line\r\n") << 500 << none << none << "";
        // A leading plus sign on the status number is accepted, and the row expects 201 rather
        // than a parse failure.
        QTest::newRow("status with sign") << QByteArray("HTTP/1.1 +201 Created\r\n") << 201 << none << none << "";
        // Repeated Content-Length values that agree, whether in two headers or in one comma list,
        // collapse to the single length 5.
        QTest::newRow("one length twice")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\ncontent-length: 5\r\n") << 200 << 5LL << none << "";
        QTest::newRow("one length as a list")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5, 5\r\n") << 200 << 5LL << none << "";
        // Interim answers come before the final one and say nothing about its body.
        QTest::newRow("after 100 Continue")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n") << 200 << 5LL << none
            << "";
        // The 102's own Content-Length of 9 belongs to that interim answer and is discarded with
        // it; only the final 404 head counts, so contentLength is notGiven.
        QTest::newRow("after two interim answers") << QByteArray(
            "HTTP/1.1 102 Processing\r\nContent-Length: 9\r\n\r\nHTTP/1.1 103 Early\r\n\r\nHTTP/1.1 404 No\r\n")
                                                   << 404 << none << none << "";
    }

    void headersAreReadInAnyCase()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        QFETCH(qint64, contentLength);
        QFETCH(qint64, totalBytes);
        QFETCH(QString, verified);
        HTTPClientState state;
        // The blank line that ends the head is added here, so every row's head ends in CRLF CRLF
        // with the four bytes BODY after it.
        state.append(head + "\r\nBODY");
        QCOMPARE(state.tryParseHeader(), HTTPClientState::ParseResult::parsed);
        QCOMPARE(state.status(), status);
        QCOMPARE(state.contentLength(), contentLength);
        QCOMPARE(state.archiveTotalBytes(), totalBytes);
        QCOMPARE(state.serverVerified().value_or(QString()), verified);
        // Body bytes that arrived in the same append as the head are kept, and takePending returns
        // exactly them; bodyReceived then counts those 4.
        QCOMPARE(state.takePending(), QByteArray("BODY"));
        QCOMPARE(state.bodyReceived(), 4);
    }

    // A length that cannot be a byte count leaves the end of the body unknown: refused, not
    // ignored (and a negative one would otherwise end the body before it began).
    void badContentLengthIsRefused_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("negative") << QByteArray("-5");
        QTest::newRow("not a number") << QByteArray("abc");
        // A trailing space and tab were accepted in the rows above, but a vertical tab is not, so
        // this value must be refused.
        QTest::newRow("other blanks") << QByteArray("5\v");
        QTest::newRow("two numbers") << QByteArray("5 6");
        // Twenty digits exceed the qint64 range, so the value must be refused rather than wrapped
        // or clamped.
        QTest::newRow("too large") << QByteArray("99999999999999999999");
    }

    void badContentLengthIsRefused()
    {
        QFETCH(QByteArray, value);
        HTTPClientState state;
        state.append("HTTP/1.1 200 OK\r\nContent-Length: " + value + "\r\n\r\nBODY");
        QCOMPARE(state.tryParseHeader(), HTTPClientState::ParseResult::badContentLength);
        // The raw value is kept exactly as sent, so the error text can quote it back.
        QCOMPARE(state.badContentLength().toUtf8(), value);
        QVERIFY(!state.headerParsed());
    }

    // Two lengths that disagree leave the body's end open to either reading (the way requests are
    // smuggled past proxies): refused, whichever form they take.
    void disagreeingLengthsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QString>("told");
        QTest::newRow("two headers") << QByteArray("Content-Length: 5\r\nContent-Length: 50\r\n") << "5, 50";
        QTest::newRow("one list") << QByteArray("Content-Length: 5, 6\r\n") << "5, 6";
    }

    void disagreeingLengthsAreRefused()
    {
        QFETCH(QByteArray, headers);
        QFETCH(QString, told);
        HTTPClientState state;
        state.append("HTTP/1.1 200 OK\r\n" + headers + "\r\nBODY");
        QCOMPARE(state.tryParseHeader(), HTTPClientState::ParseResult::conflictingContentLength);
        // For disagreeing lengths, the recorded text joins the values with a comma and a space, in
        // the same form for two headers as for one list.
        QCOMPARE(state.badContentLength(), told);
        QVERIFY(!state.headerParsed());
    }

    // However the bytes arrive, no more than the announced body is handed on.
    void bytesPastTheAnnouncedLengthAreDropped()
    {
        HTTPClientState state;
        state.append("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nabcd");
        QCOMPARE(state.tryParseHeader(), HTTPClientState::ParseResult::parsed);
        QCOMPARE(state.takePending(), QByteArray("abcd"));
        // Six bytes are announced. Four came with the head, so this append of four yields only ef
        // to reach six, and the later append yields nothing.
        state.append("efgh");
        QCOMPARE(state.takePending(), QByteArray("ef"));
        state.append("more");
        QCOMPARE(state.takePending(), QByteArray());
        QCOMPARE(state.bodyReceived(), 6);

        HTTPClientState empty;
        // A zero length means the body is complete when the head ends, so stray bytes after it are
        // never handed on.
        empty.append("HTTP/1.1 204 X\r\nContent-Length: 0\r\n\r\nstray");
        QCOMPARE(empty.tryParseHeader(), HTTPClientState::ParseResult::parsed);
        QCOMPARE(empty.takePending(), QByteArray());
    }

    void headSplitOverReadsGivesTheSameResult()
    {
        const QByteArray whole = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcd";
        // Every cut point is tried, including ones between a CR and its LF. The first
        // tryParseHeader result is ignored; what matters is that the second call ends exactly as a
        // single read would.
        for (int cut = 1; cut < whole.size(); ++cut) {
            HTTPClientState state;
            state.append(whole.left(cut));
            state.tryParseHeader();
            state.append(whole.mid(cut));
            QCOMPARE(state.tryParseHeader(), HTTPClientState::ParseResult::parsed);
            QCOMPARE(state.contentLength(), 4);
            QCOMPARE(state.takePending(), QByteArray("abcd"));
        }
    }

    void unparseableHeadsWaitForTheEnd_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("no blank line yet") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n");
        // Each of these heads has ended but cannot be parsed. The result is still needMore, not an
        // error, so the caller keeps waiting, as oversizedHeadIsRefused describes.
        QTest::newRow("no status number") << QByteArray("HTTP/1.1 OK\r\n\r\n");
        QTest::newRow("one word") << QByteArray("garbage\r\n\r\n");
        QTest::newRow("not UTF-8") << QByteArray("HTTP/1.1 200 \xff\xfe\r\n\r\n");
        QTest::newRow("status with a tab") << QByteArray("HTTP/1.1 \t200 OK\r\n\r\n");
        QTest::newRow("status with a suffix") << QByteArray("HTTP/1.1 200x OK\r\n\r\n");
    }

    void unparseableHeadsWaitForTheEnd()
    {
        QFETCH(QByteArray, bytes);
        HTTPClientState state;
        state.append(bytes);
        QCOMPARE(state.tryParseHeader(), HTTPClientState::ParseResult::needMore);
        QVERIFY(!state.headerParsed());
    }

    void oversizedHeadIsRefused()
    {
        HTTPClientState endless;
        endless.append("HTTP/1.1 200 OK\r\n");
        HTTPClientState::ParseResult result = HTTPClientState::ParseResult::needMore;
        // Lines of about 1 KB are fed one at a time, with a tryParseHeader after each, until the
        // result is no longer needMore or 100 lines have gone in.
        for (int i = 0; i < 100 && result == HTTPClientState::ParseResult::needMore; ++i) {
            endless.append("X-Filler: " + QByteArray(1000, 'x') + "\r\n");
            result = endless.tryParseHeader();
        }
        QCOMPARE(result, HTTPClientState::ParseResult::headTooLarge);
        // The bound allows one filler line of about 1012 bytes past maxHeadSize, so refusal must
        // come within a line of the limit, not after all 100 KB are buffered.
        QVERIFY(endless.bufferedHeadBytes() <= HTTPClientState::maxHeadSize + 1100);

        // A head that ends but is never parseable must not pile up either: what follows it is
        // dropped, and the request ends as a peer that never answered.
        HTTPClientState garbage;
        garbage.append("garbage\r\n\r\n" + QByteArray(1000, 'g'));
        QCOMPARE(garbage.tryParseHeader(), HTTPClientState::ParseResult::needMore);
        for (int i = 0; i < 100; ++i)
            garbage.append(QByteArray(1000, 'g'));
        QCOMPARE(garbage.tryParseHeader(), HTTPClientState::ParseResult::needMore);
        // About 101 KB were appended after an ended but unparseable head, yet nothing stays
        // buffered, so those bytes are discarded rather than kept.
        QCOMPARE(garbage.bufferedHeadBytes(), 0);
        QVERIFY(!garbage.headerParsed());
    }

    void finishIsGrantedOnce()
    {
        HTTPClientState state;
        // finish returns true only to its first caller, so only one path can claim completion;
        // isFinished stays true afterwards.
        QVERIFY(state.finish());
        QVERIFY(!state.finish());
        QVERIFY(state.isFinished());
    }
};

QTEST_GUILESS_MAIN(HttpClientStateTest)
#include "tst_httpclientstate.moc"

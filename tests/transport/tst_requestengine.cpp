/*
 * Exercises WiFiTransport's request engine end to end over a local socket. RawPeer plays the phone
 * from scripts of sends, pauses, holds and closes, and each test checks the exact bytes the
 * transport wrote, the HttpResponse it returned or the failure text it produced. connectedTo
 * queues RawPeer::infoAnswer ahead of the test's own scripts because connect makes its own first
 * request, so index 1 in received and head is the first request under test. TransportTimings are
 * shortened so idle limits and the low-speed floor fire within seconds, and several tests time the
 * request to tell a byte-count completion from a watchdog expiry. A few tests talk to
 * PhoneProcess, reached by host and port, instead of RawPeer.
 */
#include "rawpeer.h"
#include "stdoutcapture.h"

#include "phoneprocess.h"
#include "scopedsettings.h"

#include "transport/clientidentity.h"
#include "transport/queryencoding.h"
#include "transport/transporterror.h"
#include "transport/wifitransport.h"
#include "common/zorvaneerror.h"

#include "taskrunner.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The failure text of a request that must fail, or "" when it did not.
QString failureOf(QCoro::Task<HttpResponse>&& task)
{
    // runTask drives the coroutine to its end, and any exception it ends with is caught here.
    // errorDescription turns that exception into the user-facing text, so a request that succeeds
    // yields an empty string.
    try {
        runTask(std::move(task));
    } catch (const std::exception& error) {
        return errorDescription(error);
    }
    return {};
}

WiFiDeviceInfo phoneAt(quint16 port)
{
    WiFiDeviceInfo info;
    info.id = QStringLiteral("test-phone");
    info.name = QStringLiteral("测试机");
    info.endpoint = NetworkEndpoint::hostAndPort(QStringLiteral("127.0.0.1"), port);
    return info;
}

// %1 is the idle limit in seconds; with m_fast's first timing of 1000ms, the tests expect arg(1).
const QString wifiTimeout = QStringLiteral(
    "WiFi 传输超时（%1 秒无响应）。通常是手机锁屏、切走了 Zorvane 或断开 WiFi——手机端保持 Zorvane 在前台后重试");

} // namespace

class RequestEngineTest : public QObject
{
    Q_OBJECT

private:
    ScopedSettings m_settings;
    // The first value is the WiFi idle limit the timeout tests expect, one second. The second is
    // the limit the tunnel test reports, two seconds.
    TransportTimings m_fast{1000ms, 2000ms, 100ms};

    // A transport connected over "WiFi" to `peer`, whose first connection answers /info; the
    // scripts given are for the requests after it.
    std::unique_ptr<WiFiTransport> connectedTo(RawPeer& peer, QList<RawPeer::Script> scripts)
    {
        // connect makes its own request first, so its answer must be first in the queue, or the
        // test's own scripts would be used up by the handshake.
        scripts.prepend(RawPeer::infoAnswer());
        peer.setScripts(scripts);
        auto transport = std::make_unique<WiFiTransport>(m_fast);
        runTask(transport->connect(phoneAt(peer.port()), std::nullopt, false));
        return transport;
    }

private slots:
    void requestHeadsAreExact()
    {
        RawPeer peer;
        auto transport = connectedTo(peer, {RawPeer::answer(200, "[]")});
        // The computer name passes through QueryEncoding before it goes into X-QVX-Name, so the
        // expected header is built the same way.
        const QString name = QueryEncoding::encode(ClientIdentity::computerName());
        const QByteArray common = "Host: tarnivox\r\nX-QVX-Client: " + ClientIdentity::id().toUtf8()
                                  + "\r\nX-QVX-Name: " + name.toUtf8() + "\r\n";

        runTask(transport->performRequest("GET", "/list", QStringLiteral("/")));
        // The whole request is compared byte for byte, so header order, the Host value and the
        // final Connection: close all matter; a GET with no body carries no Content-Length.
        QCOMPARE(peer.received(1), "GET /list?path=/ HTTP/1.1\r\n" + common + "Connection: close\r\n\r\n");

        // The path is normalized (doubled slashes and the trailing slash removed) and a space
        // becomes %20. The extra query value keeps its non-ASCII letters but encodes its slash as
        // %2F, and bodyLength 0 still yields Content-Length: 0.
        runTask(transport->performRequest("POST", "/rename", QStringLiteral("//DCIM//a b/"),
                                          {.query = {{"to", "新 名/x"}}, .bodyLength = 0}));
        QCOMPARE(peer.received(2), "POST /rename?path=/DCIM/a%20b&to=新%20名%2Fx HTTP/1.1\r\n" + common
                                       + "Content-Length: 0\r\nConnection: close\r\n\r\n");
        // The handshake itself carried the same identity.
        QVERIFY(peer.head(0).contains("X-QVX-Client: " + ClientIdentity::id().toUtf8() + "\r\n"));
    }

    void completesAsSoonAsTheAnnouncedBodyArrived()
    {
        RawPeer peer;
        auto transport =
            connectedTo(peer, {{RawPeer::send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"), RawPeer::hold()}});
        QElapsedTimer clock;
        clock.start();
        const HttpResponse response = runTask(transport->performRequest("GET", "/x", std::nullopt));
        QCOMPARE(response.status, 200);
        QCOMPARE(response.body, QByteArray("hello"));
        // 900 ms is under the one-second idle limit, so passing shows that completion came from
        // the byte count.
        QVERIFY2(clock.elapsed() < 900, "waited for the watchdog instead of the byte count");
    }

    void answersArriveHoweverTheyAreCut_data()
    {
        QTest::addColumn<RawPeer::Script>("script");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // With no Content-Length, the body runs until the peer closes; the 30 ms pause splits it
        // over at least two reads.
        QTest::newRow("close-delimited body")
            << RawPeer::Script{RawPeer::send("HTTP/1.1 200 OK\r\nX-Other: 1\r\n\r\nall of "), RawPeer::pause(30),
                               RawPeer::send("it"), RawPeer::close()}
            << 200 << QByteArray("all of it");
        QTest::newRow("upper-case header name")
            << RawPeer::Script{RawPeer::send("HTTP/1.1 201 Created\r\nCONTENT-LENGTH: 3\r\n\r\nabc"), RawPeer::hold()}
            << 201 << QByteArray("abc");
        // The cuts fall inside a header name, between CR and LF of the blank line, and inside the
        // body.
        QTest::newRow("head split over reads") << RawPeer::Script{RawPeer::send("HTTP/1.1 200 OK\r\nConte"),
                                                                  RawPeer::pause(30),
                                                                  RawPeer::send("nt-Length: 4\r\n\r"),
                                                                  RawPeer::pause(30),
                                                                  RawPeer::send("\nab"),
                                                                  RawPeer::pause(30),
                                                                  RawPeer::send("cd"),
                                                                  RawPeer::hold()}
                                               << 200 << QByteArray("abcd");
        QTest::newRow("error status is a result") << RawPeer::answer(404, "nope") << 404 << QByteArray("nope");
        QTest::newRow("empty body") << RawPeer::answer(200, "") << 200 << QByteArray();
        // Excess bytes are dropped whether they come in a later read or in the same read as the
        // body's end.
        QTest::newRow("bytes past the announced length")
            << RawPeer::Script{RawPeer::send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel"), RawPeer::pause(30),
                               RawPeer::send("lo world"), RawPeer::hold()}
            << 200 << QByteArray("hello");
        QTest::newRow("bytes past the announced length, one read")
            << RawPeer::Script{RawPeer::send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello world"),
                               RawPeer::close()}
            << 200 << QByteArray("hello");
        QTest::newRow("after an interim answer")
            << RawPeer::Script{RawPeer::send("HTTP/1.1 100 Continue\r\n\r\n"), RawPeer::pause(30),
                               RawPeer::send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), RawPeer::hold()}
            << 200 << QByteArray("ok");
    }

    // The same body whether it is collected or handed to a consumer piece by piece.
    void answersArriveHoweverTheyAreCut()
    {
        QFETCH(RawPeer::Script, script);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        RawPeer peer;
        auto transport = connectedTo(peer, {script});
        const HttpResponse response = runTask(transport->performRequest("GET", "/x", std::nullopt));
        QCOMPARE(response.status, status);
        QCOMPARE(response.body, body);

        // The same script is played again for a second request, this time with onBody set; the
        // pieces handed to the consumer must join to the same body.
        QByteArray consumed;
        const HttpResponse streamed = runTask(transport->performRequest(
            "GET", "/x", std::nullopt, {.onBody = [&](const QByteArray& chunk) { consumed += chunk; }}));
        QCOMPARE(streamed.status, status);
        QCOMPARE(consumed, body);
    }

    void failuresHaveTheirTexts_data()
    {
        QTest::addColumn<RawPeer::Script>("script");
        QTest::addColumn<QString>("expected");
        // A close before a complete head, half a head, or an unparseable head all end with the
        // same no-response text.
        QTest::newRow("closed before a head") << RawPeer::Script{RawPeer::close()} << "连接手机失败（无响应）";
        QTest::newRow("half a head, then closed")
            << RawPeer::Script{RawPeer::send("HTTP/1.1 200 OK\r\nContent-"), RawPeer::close()}
            << "连接手机失败（无响应）";
        // The cut-short text reports bytes received against bytes announced, here 4 of 10.
        QTest::newRow("body cut short") << RawPeer::Script{
            RawPeer::send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd"),
            RawPeer::close()} << "手机的应答不完整：连接在收到 4 / 10 字节后中断";
        // The 100 KB after an unparseable head is dropped, not buffered, and the close then reads
        // as no response.
        QTest::newRow("unparseable head, then a long body")
            << RawPeer::Script{RawPeer::send("garbage\r\n\r\n" + QByteArray(100 * 1024, 'b')), RawPeer::close()}
            << "连接手机失败（无响应）";
        // 70 KB with no blank line passes the 65536-byte head limit that the text names.
        QTest::newRow("head without end")
            << RawPeer::Script{RawPeer::send("HTTP/1.1 200 OK\r\n" + QByteArray(70 * 1024, 'x')), RawPeer::hold()}
            << "手机的应答头过长（超过 65536 字节），已中止";
        // An unusable length is quoted back in the text exactly as the phone sent it, whether it
        // is -5 or 12ab.
        QTest::newRow("negative length") << RawPeer::Script{
            RawPeer::send("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello"),
            RawPeer::hold()} << "手机的应答无效：长度“-5”不是有效的字节数";
        QTest::newRow("malformed length")
            << RawPeer::Script{RawPeer::send("HTTP/1.1 200 OK\r\nContent-Length: 12ab\r\n\r\nhello"), RawPeer::close()}
            << "手机的应答无效：长度“12ab”不是有效的字节数";
        QTest::newRow("lengths that disagree") << RawPeer::Script{
            RawPeer::send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 11\r\n\r\nhello world"),
            RawPeer::close()} << "手机的应答无效：给出的长度“5, 11”互相矛盾";
        // Silence, whether before or after a head, ends with the one-second WiFi timeout text.
        QTest::newRow("silence") << RawPeer::Script{RawPeer::hold()} << wifiTimeout.arg(1);
        QTest::newRow("head, then silence")
            << RawPeer::Script{RawPeer::send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab"), RawPeer::hold()}
            << wifiTimeout.arg(1);
    }

    void failuresHaveTheirTexts()
    {
        QFETCH(RawPeer::Script, script);
        QFETCH(QString, expected);
        RawPeer peer;
        auto transport = connectedTo(peer, {script});
        QCOMPARE(failureOf(transport->performRequest("GET", "/x", std::nullopt)), expected);
    }

    void watchdogCountsFromTheLastSignOfLife()
    {
        // Bytes trickling in keep the request alive past the idle limit; the silence after them
        // is what is measured.
        RawPeer peer;
        // Six one-byte sends 300 ms apart take 1.8 s, longer than the one-second idle limit, and
        // the hold adds one idle second more, so failure cannot come before about 2.8 s.
        RawPeer::Script trickle{RawPeer::send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n")};
        for (int i = 0; i < 6; ++i)
            trickle << RawPeer::pause(300) << RawPeer::send("x");
        trickle << RawPeer::hold();
        auto transport = connectedTo(peer, {trickle});
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failureOf(transport->performRequest("GET", "/x", std::nullopt)), wifiTimeout.arg(1));
        QVERIFY2(clock.elapsed() >= 2800, qPrintable(QString::number(clock.elapsed())));
    }

    // A phone that sends a byte now and then never looks silent; the floor on progress ends it.
    // Answers kept in memory must be whole within the window of their first byte (so must a head);
    // streamed bodies and uploads must move a minimum in every window.
    void tricklingPhonesAreStopped_data()
    {
        QTest::addColumn<RawPeer::Script>("script");
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<QString>("expected"); // a prefix of the failure; empty: success
        // trickle sends a head, then `bytes` single bytes, each after a pause of `every` ms; 100
        // bytes at 150 ms take about 15 s, far past every limit used here.
        const auto trickle = [](const QByteArray& head, int bytes, int every) {
            RawPeer::Script script{RawPeer::send(head)};
            for (int i = 0; i < bytes; ++i)
                script << RawPeer::pause(every) << RawPeer::send("x");
            return script << RawPeer::hold();
        };
        // A collected answer of 100 bytes that is not whole one second after its first byte fails,
        // even though each pause is shorter than the idle limit.
        QTest::newRow("small answer") << trickle("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", 100, 150) << false
                                      << "手机的应答过慢：1 秒后仍未传完，已中止";
        // A head still unfinished one second after it began fails the same way, even when the body
        // would have been streamed.
        QTest::newRow("head") << trickle("HTTP/1.1 200 OK\r\n", 100, 150) << true
                              << "手机的应答过慢：1 秒后仍未传完，已中止";
        // A streamed body meets the floor instead: about 7 bytes a second is below 1024 bytes per
        // window, and the text starts by stating how much moved.
        QTest::newRow("streamed body") << trickle("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", 100, 150) << true
                                       << "传输过慢：1 秒内只传送了 ";
        // 2048 bytes every 200 ms is about 10 KB a second, well above the 1024-byte floor, so all
        // 20480 bytes arrive and the request succeeds.
        RawPeer::Script steady{RawPeer::send("HTTP/1.1 200 OK\r\nContent-Length: 20480\r\n\r\n")};
        for (int i = 0; i < 10; ++i)
            steady << RawPeer::pause(200) << RawPeer::send(QByteArray(2048, 's'));
        QTest::newRow("slow but above the floor") << (steady << RawPeer::hold()) << true << QString();
    }

    void tricklingPhonesAreStopped()
    {
        QFETCH(RawPeer::Script, script);
        QFETCH(bool, streamed);
        QFETCH(QString, expected);
        // Idle limits of 1.5 s are longer than the 150 ms gaps, so only the one-second low-speed
        // window can end the trickles.
        TransportTimings timings{1500ms, 1500ms, 100ms};
        timings.lowSpeedTime = 1000ms;
        timings.lowSpeedBytes = 1024;
        RawPeer peer;
        peer.setScripts({RawPeer::infoAnswer(), script});
        WiFiTransport transport(timings);
        runTask(transport.connect(phoneAt(peer.port()), std::nullopt, false));
        RequestOptions options;
        if (streamed)
            options.onBody = [](const QByteArray&) {};
        const QString failure = failureOf(transport.performRequest("GET", "/x", std::nullopt, std::move(options)));
        // An empty expected string means the row must succeed; otherwise only the start of the
        // failure text is checked, since the byte count in it varies.
        if (expected.isEmpty())
            QCOMPARE(failure, QString());
        else
            QVERIFY2(failure.startsWith(expected), qPrintable(failure));
    }

    // The same floor holds for an upload that the phone reads too slowly.
    void uploadReadTooSlowlyIsStopped()
    {
        PhoneProcess phone;
        // The fault option asks the phone to read the upload slowly; at the 32 KiB a second noted
        // below, that is half the 64 KiB the floor asks for in each window.
        QVERIFY2(phone.start({"--fault", "/upload:slow-read:500"}), qPrintable(phone.errorText()));
        TransportTimings timings{3000ms, 3000ms, 100ms};
        timings.lowSpeedTime = 1000ms;
        timings.lowSpeedBytes = 64 * 1024; // the phone takes 32 KiB a second
        WiFiTransport transport(timings);
        transport.switchEndpoint(phone.host(), phone.port());
        // 64 MiB is far more than the connection's buffers take, so writes stall and the slow
        // reading shows up as too little progress within a window.
        const qint64 total = 64 << 20; // far more than the connection's buffers take at once
        const QString failure = failureOf(
            transport.performRequest("POST", "/upload", QStringLiteral("/slow.bin"),
                                     {.bodyLength = total, .bodyProvider = [](qint64) -> std::optional<QByteArray> {
                                          return QByteArray(262144, 'u');
                                      }}));
        QVERIFY2(failure.startsWith("传输过慢：1 秒内只传送了 "), qPrintable(failure));
    }

    void tunnelUsesItsOwnLimitAndText()
    {
        RawPeer peer;
        peer.setScripts({RawPeer::infoAnswer(), {RawPeer::hold()}});
        WiFiTransport transport(m_fast);
        // This connect overload takes a serial and a model name; the test expects its requests to
        // use the two-second limit and a timeout text of their own.
        runTask(transport.connect(QStringLiteral("127.0.0.1"), peer.port(), "serial-1", "Pixel", std::nullopt));
        QElapsedTimer clock;
        clock.start();
        const QString text = failureOf(transport.performRequest("GET", "/x", std::nullopt));
        QCOMPARE(
            text,
            QStringLiteral(
                "数据线通道无响应（2 秒）。手机端 App 可能被系统挂起：请把 Zorvane 切回前台，或在 Mac 上断开后重新连接"));
        // At least 2000 ms must pass, so the one-second WiFi limit must not have applied.
        QVERIFY(clock.elapsed() >= 2000);
    }

    void downloadProgressStaysBelowOneUntilDone()
    {
        RawPeer peer;
        // x-qvx-total-bytes gives the total of 1000 for progress; with no Content-Length, the body
        // ends at the close.
        RawPeer::Script pieces{RawPeer::send("HTTP/1.1 200 OK\r\nx-qvx-total-bytes: 1000\r\n\r\n")};
        for (int i = 0; i < 10; ++i)
            pieces << RawPeer::send(QByteArray(100, char('a' + i))) << RawPeer::pause(10);
        pieces << RawPeer::close();
        auto transport = connectedTo(peer, {pieces});
        QList<double> reports;
        QByteArray received;
        const HttpResponse response =
            runTask(transport->performRequest("GET", "/downloadFolder", QStringLiteral("/a"),
                                              {.onBody = [&](const QByteArray& chunk) { received += chunk; },
                                               .progress = [&](double p) { reports << p; }}));
        QCOMPARE(response.status, 200);
        // With onBody set, the body goes to the consumer and the response body stays empty.
        QVERIFY(response.body.isEmpty());
        QCOMPARE(received.size(), 1000);
        QVERIFY(reports.size() >= 2);
        QCOMPARE(reports.last(), 1.0);
        // Every report before the last is capped at 0.99 even after all 1000 bytes arrived; 1.0
        // comes only when the request is done, and the report just before it is exactly 0.99.
        for (qsizetype i = 0; i + 1 < reports.size(); ++i)
            QVERIFY2(reports[i] <= 0.99, qPrintable(QString::number(reports[i])));
        QVERIFY(reports[reports.size() - 2] == 0.99);
    }

    void uploadStreamsOneChunkAtATime()
    {
        RawPeer peer;
        auto transport = connectedTo(peer, {RawPeer::answer(200, "ok")});
        const qint64 total = 600 * 1024;
        // The payload gets a byte pattern that changes from one byte to the next, so the bytes
        // received can be checked against what was provided.
        QByteArray payload(total, Qt::Uninitialized);
        for (qint64 i = 0; i < total; ++i)
            payload[i] = char(i * 7);
        QList<qint64> offsets;
        QList<double> reports;
        const HttpResponse response =
            runTask(transport->performRequest("POST", "/upload", QStringLiteral("/f.bin"),
                                              {.bodyLength = total,
                                               .bodyProvider = [&](qint64 offset) -> std::optional<QByteArray> {
                                                   offsets << offset;
                                                   return payload.mid(offset, 262144);
                                               },
                                               .progress = [&](double p) { reports << p; }}));
        QCOMPARE(response.status, 200);
        // 600 KiB is 614400 bytes; in 262144-byte chunks the provider is asked at offsets 0,
        // 262144 and 524288, once each, and the last call yields the remaining 90112 bytes.
        QCOMPARE(offsets, (QList<qint64>{0, 262144, 524288}));
        QCOMPARE(reports.last(), 1.0);
        const QByteArray got = peer.received(1);
        QCOMPARE(got.mid(got.indexOf("\r\n\r\n") + 4), payload);
        // The announced Content-Length is bodyLength, not the sum of what the provider could
        // return.
        QVERIFY(peer.head(1).contains("\r\nContent-Length: 614400\r\n"));
    }

    // A provider that gives more than the announced length (a file that grew) never gets the
    // excess onto the wire: the phone would read it as the start of another request.
    void uploadNeverPassesItsLength()
    {
        RawPeer peer;
        auto transport = connectedTo(peer, {RawPeer::answer(200, "ok")});
        const HttpResponse response = runTask(
            transport->performRequest("POST", "/upload", QStringLiteral("/f.bin"),
                                      {.bodyLength = 300000, .bodyProvider = [](qint64) -> std::optional<QByteArray> {
                                           return QByteArray(262144, 'g');
                                       }}));
        QCOMPARE(response.status, 200);
        const QByteArray got = peer.received(1);
        QCOMPARE(got.mid(got.indexOf("\r\n\r\n") + 4), QByteArray(300000, 'g'));
    }

    void uploadProviderFailures()
    {
        RawPeer peer;
        auto transport = connectedTo(peer, {RawPeer::answer(200, "ok")});
        // Runs dry before the announced length (a file that shrank).
        QCOMPARE(failureOf(transport->performRequest("POST", "/upload", QStringLiteral("/a"),
                                                     {.bodyLength = 100,
                                                      .bodyProvider = [](qint64 offset) -> std::optional<QByteArray> {
                                                          // 40 bytes, then an empty piece, falls 60 bytes
                                                          // short of the announced 100, so the request fails
                                                          // with the generic provider-failure text.
                                                          return offset == 0 ? QByteArray(40, 'a') : QByteArray();
                                                      }})),
                 QStringLiteral("生成上传数据失败"));
        // Its own error passes through.
        QCOMPARE(failureOf(transport->performRequest("POST", "/upload", QStringLiteral("/a"),
                                                     {.bodyLength = 100,
                                                      .bodyProvider = [](qint64) -> std::optional<QByteArray> {
                                                          // The provider's own exception reaches the caller
                                                          // with its text unchanged.
                                                          throw PlatformError("读取失败：磁盘错误");
                                                      }})),
                 QStringLiteral("读取失败：磁盘错误"));
        // Zero length: nothing is asked for, the answer is read.
        bool asked = false;
        const HttpResponse response = runTask(
            transport->performRequest("POST", "/upload", QStringLiteral("/empty"),
                                      {.bodyLength = 0, .bodyProvider = [&](qint64) -> std::optional<QByteArray> {
                                           asked = true;
                                           return QByteArray("x");
                                       }}));
        QCOMPARE(response.status, 200);
        // With bodyLength 0 the provider is never called, so the extra byte it would return never
        // reaches the wire.
        QVERIFY(!asked);
    }

    void diagnosticLinesAreExact()
    {
        RawPeer peer;
        // The second answer has no length and ends at the close, so exactly the 14 bytes of its
        // body are received.
        auto transport =
            connectedTo(peer, {RawPeer::answer(200, "ok"),
                               {RawPeer::send("HTTP/1.1 200 OK\r\n\r\nclosed by peer"), RawPeer::close()}});
        StdoutCapture capture;
        runTask(transport->performRequest(
            "POST", "/upload", QStringLiteral("/a"),
            {.bodyLength = 300000, .bodyProvider = [](qint64 offset) -> std::optional<QByteArray> {
                 return QByteArray(int(std::min<qint64>(262144, 300000 - offset)), 'u');
             }}));
        runTask(transport->performRequest("GET", "/x", std::nullopt));
        // Only these two lines may appear: one for the first upload chunk with its size and the
        // total, one for the end of the close-delimited answer with the bytes received.
        QCOMPARE(capture.take(), QByteArray("[DIAG] streamUpload first chunk size=262144 total=300000\n"
                                            "[DIAG] 响应结束 isComplete=true error=nil 已收=14 字节\n"));
    }

    void callerFailureEndsTheDownloadAtOnce()
    {
        // A consumer that cannot store what arrives (a full disk) stops the request then and
        // there, with its own error, instead of reading the rest for nothing.
        RawPeer peer;
        // 100 MB is announced but only 1000 bytes are sent before the hold, so only the consumer's
        // throw on its first delivery can end the request quickly.
        auto transport = connectedTo(
            peer, {{RawPeer::send("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n" + QByteArray(1000, 'd')),
                    RawPeer::hold()}});
        int deliveries = 0;
        QElapsedTimer clock;
        clock.start();
        const QString text = failureOf(
            transport->performRequest("GET", "/download", QStringLiteral("/big"), {.onBody = [&](const QByteArray&) {
                                          ++deliveries;
                                          throw PlatformError("写入失败：磁盘已满");
                                      }}));
        QCOMPARE(text, QStringLiteral("写入失败：磁盘已满"));
        QCOMPARE(deliveries, 1);
        // Under the one-second idle limit, so the request ended at the throw and not through the
        // watchdog.
        QVERIFY2(clock.elapsed() < 900, "waited for the watchdog");
    }

    // A body kept in memory has a ceiling: a peer that keeps sending keeps the watchdog quiet, so
    // only the size can stop it. A body handed to a consumer is the consumer's business.
    void collectedBodiesAreCapped_data()
    {
        QTest::addColumn<RawPeer::Script>("script");
        QTest::addColumn<bool>("toConsumer");
        QTest::addColumn<QString>("expected");
        // flood(piece, 4096) sends 4096 copies of 64 KiB, about 256 MiB, far past the 1 MiB cap;
        // the 5 s bound below shows that the cap stopped it, not the end of the flood.
        const QByteArray piece(64 * 1024, 'z');
        const QString tooLarge = QStringLiteral("手机的应答过大（超过 1048576 字节），已中止");
        QTest::newRow("endless body") << RawPeer::Script{RawPeer::send("HTTP/1.1 200 OK\r\n\r\n"),
                                                         RawPeer::flood(piece, 4096), RawPeer::close()}
                                      << false << tooLarge;
        // A Content-Length one byte over the cap is refused as soon as the head is read, though
        // only two body bytes came.
        QTest::newRow("announced past the limit")
            << RawPeer::Script{RawPeer::send("HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\nab"), RawPeer::hold()}
            << false << tooLarge;
        // An error status is capped the same way as a success.
        QTest::newRow("error page that never ends")
            << RawPeer::Script{RawPeer::send("HTTP/1.1 500 X\r\n\r\n"), RawPeer::flood(piece, 4096), RawPeer::close()}
            << false << tooLarge;
        // 32 pieces make 2 MiB, twice the cap, all handed to the consumer, and the request
        // succeeds.
        QTest::newRow("consumer takes more than the limit")
            << RawPeer::Script{RawPeer::send("HTTP/1.1 200 OK\r\n\r\n"), RawPeer::flood(piece, 32), RawPeer::close()}
            << true << QString();
    }

    void collectedBodiesAreCapped()
    {
        QFETCH(RawPeer::Script, script);
        QFETCH(bool, toConsumer);
        QFETCH(QString, expected);
        RawPeer peer;
        auto transport = connectedTo(peer, {script});
        qint64 consumed = 0;
        RequestOptions options{.maxCollectedBody = 1024 * 1024};
        if (toConsumer)
            options.onBody = [&](const QByteArray& chunk) { consumed += chunk.size(); };
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failureOf(transport->performRequest("GET", "/list", QStringLiteral("/"), options)), expected);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // Only the consumer row counts bytes: 32 times 64 KiB, every byte flooded.
        QCOMPARE(consumed, toConsumer ? 32 * 64 * 1024 : 0);
    }

    void uploadCutShortIsNeverStored_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status"); // the result, when the request ends with one
        QTest::addColumn<QString>("failure");
        // A 200 before the body arrived cannot mean the file was stored.
        QTest::newRow("early 200") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") << 0
                                   << QStringLiteral("上传未完成：手机在收到全部 1073741824 字节前关闭了连接");
        // An early refusal is the phone's own answer, and says why.
        QTest::newRow("early refusal") << QByteArray("HTTP/1.1 507 X\r\nContent-Length: 4\r\n\r\nfull") << 507
                                       << QString();
    }

    void uploadCutShortIsNeverStored()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QString, failure);
        RawPeer peer;
        auto transport = connectedTo(peer, {{RawPeer::send(answer), RawPeer::endSending()}});
        // With this set, the script plays once the request head has arrived, while the upload is
        // still being sent.
        peer.setAnswerAfterHead(true);
        const qint64 total = 1LL << 30;
        const auto provider = [total](qint64 offset) -> std::optional<QByteArray> {
            return QByteArray(int(std::min<qint64>(262144, total - offset)), 'x');
        };
        // Either branch can run: a result must carry the row's status with an empty failure, and a
        // thrown error must match the failure text; a row with failure text that ends in a result
        // fails the QVERIFY.
        try {
            const HttpResponse response = runTask(transport->performRequest(
                "POST", "/upload", QStringLiteral("/big"), {.bodyLength = total, .bodyProvider = provider}));
            QCOMPARE(response.status, status);
            QVERIFY(failure.isEmpty());
        } catch (const std::exception& error) {
            QCOMPARE(errorDescription(error), failure);
        }
    }

    void noPhoneNoRequest()
    {
        WiFiTransport transport(m_fast);
        // No endpoint was ever set, so the request fails at once with the text saying no phone is
        // connected.
        QCOMPARE(failureOf(transport.performRequest("GET", "/info", std::nullopt)),
                 QStringLiteral("未检测到已连接的手机"));
    }

    // What was tried and why it failed, in the user's language.
    void refusedConnectionNamesTheAddress()
    {
        quint16 closedPort = 0;
        {
            // The probe listens on a free port and is destroyed at the end of the block, so
            // nothing listens on that port and the connection is refused.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            closedPort = probe.serverPort();
        }
        WiFiTransport transport(m_fast);
        transport.switchEndpoint(QStringLiteral("127.0.0.1"), closedPort);
        const QString text = failureOf(transport.performRequest("GET", "/info", std::nullopt));
        QCOMPARE(text, QStringLiteral("无法连接 127.0.0.1:%1：连接被拒绝").arg(closedPort));
    }

    void talksToThePhoneStandIn()
    {
        PhoneProcess phone;
        // The options set the name and free storage that the phone reports back through /info.
        QVERIFY2(phone.start({"--name", "演示手机", "--storage-free", "4096"}), qPrintable(phone.errorText()));
        WiFiTransport transport(m_fast);
        transport.switchEndpoint(phone.host(), phone.port());
        const HttpResponse info = runTask(transport.performRequest("GET", "/info", std::nullopt));
        QCOMPARE(info.status, 200);
        const QJsonObject json = QJsonDocument::fromJson(info.body).object();
        QCOMPARE(json.value("name").toString(), QStringLiteral("演示手机"));
        QCOMPARE(json.value("storageFree").toInteger(), 4096);
        const HttpResponse unknown = runTask(transport.performRequest("GET", "/nowhere", std::nullopt));
        // An unknown path comes back as a 404 result, not as a failure.
        QCOMPARE(unknown.status, 404);
    }
};

QTEST_GUILESS_MAIN(RequestEngineTest)
#include "tst_requestengine.moc"

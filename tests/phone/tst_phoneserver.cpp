/*
 * Runs the phone server as a separate process through PhoneProcess and drives it over real TCP,
 * mostly with RawHttp, sometimes with curl, bare QTcpSocket connections or the binary's own
 * command line. Each test starts a fresh process with its own arguments, so nothing carries over
 * between tests. Within a test, requests run in order and later checks depend on earlier ones, as
 * with pairing or count-limited faults. Replies are judged on status, headers, body length, timing
 * and whether the server closed the connection; a status of 0 stands for a reply with no head at
 * all.
 */
#include "phoneprocess.h"
#include "rawhttp.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

// The stand-in as a whole process: handshake endpoints, pairing, strict request handling,
// the command line and every fault kind that shapes an answer.
class TestPhoneServer : public QObject
{
    Q_OBJECT

private slots:
    void curlReadsInfo();
    void infoReportsRealFreeSpaceByDefault();
    void pairingSequence();
    void routingStatuses_data();
    void routingStatuses();
    void oversizedHeadIsRefusedAndServerLivesOn();
    void idleConnectionsAreCapped();
    void faultsShapeTheAnswer_data();
    void faultsShapeTheAnswer();
    void silentFaultHoldsOnlyItsOwnConnection();
    void trickleSendsSlowly();
    void limitedFaultFailsOnceThenAnswers();
    void commandLine();
    void terminatedMidUploadLeavesNoTemporaryFile_data();
    void terminatedMidUploadLeavesNoTemporaryFile();

private:
    // Sends one GET as the given client and waits up to timeoutMs for the reply; the client
    // identity goes into the request built by RawHttp::request, and an empty one stands for a
    // client without identity.
    static RawHttp::Reply get(PhoneProcess& phone, const QByteArray& target, const QByteArray& clientId = "TEST-CLIENT",
                              int timeoutMs = 10000)
    {
        return RawHttp::exchange(phone.host(), phone.port(), RawHttp::request("GET", target, clientId), timeoutMs);
    }
    // Same as get but for POST, and always with the exchange's own default timeout.
    static RawHttp::Reply post(PhoneProcess& phone, const QByteArray& target,
                               const QByteArray& clientId = "TEST-CLIENT")
    {
        return RawHttp::exchange(phone.host(), phone.port(), RawHttp::request("POST", target, clientId));
    }
};

void TestPhoneServer::curlReadsInfo()
{
    // A real external client proves the server speaks ordinary HTTP; where curl is absent the test
    // is skipped, not failed.
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        QSKIP("curl is not installed");
    PhoneProcess phone;
    // The name holds non-ASCII letters to check they come back intact through UTF-8 JSON, and the
    // free-space figure is larger than 32 bits can hold, so it also checks the value is not
    // truncated.
    QVERIFY2(phone.start({QStringLiteral("--name"), QStringLiteral("测试机 A"), QStringLiteral("--system-version"),
                          QStringLiteral("Android 14"), QStringLiteral("--platform"), QStringLiteral("android"),
                          QStringLiteral("--storage-free"), QStringLiteral("123456789012")}),
             qPrintable(phone.errorText()));
    QProcess process;
    process.start(curl, {QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("10"),
                         QStringLiteral("http://%1/info").arg(phone.address())});
    // curl's own 10 s limit is below the 15 s wait, so a hung server shows up as a non-zero curl
    // exit rather than a wait that runs out.
    QVERIFY(process.waitForFinished(15000));
    QCOMPARE(process.exitCode(), 0);
    QJsonParseError error;
    const QJsonObject info = QJsonDocument::fromJson(process.readAllStandardOutput(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(info.value(QStringLiteral("name")).toString(), QStringLiteral("测试机 A"));
    QCOMPARE(info.value(QStringLiteral("systemVersion")).toString(), QStringLiteral("Android 14"));
    QCOMPARE(info.value(QStringLiteral("platform")).toString(), QStringLiteral("android"));
    QCOMPARE(info.value(QStringLiteral("storageFree")).toInteger(), 123456789012);
    // Only the type of gzip is checked, since none of the arguments here sets it.
    QVERIFY(info.value(QStringLiteral("gzip")).isBool());
}

void TestPhoneServer::infoReportsRealFreeSpaceByDefault()
{
    PhoneProcess phone;
    // Without --storage-free the reported figure must come from the real disk, so it only has to
    // be above zero.
    QVERIFY2(phone.start(), qPrintable(phone.errorText()));
    const RawHttp::Reply reply = get(phone, "/info");
    QCOMPARE(reply.status, 200);
    // Content-Length must equal the bytes actually received, which holds only if the body arrived
    // whole.
    QCOMPARE(reply.header("content-length").toLongLong(), reply.body.size());
    const QJsonObject info = QJsonDocument::fromJson(reply.body).object();
    QVERIFY(info.value(QStringLiteral("storageFree")).toInteger() > 0);
    QVERIFY(!info.value(QStringLiteral("name")).toString().isEmpty());
    QVERIFY(info.contains(QStringLiteral("systemVersion")));
}

void TestPhoneServer::pairingSequence()
{
    PhoneProcess phone;
    // With a pairing code set, every request from an unpaired client is refused with 401 until it
    // pairs.
    QVERIFY2(phone.start({QStringLiteral("--pairing-code"), QStringLiteral("246810")}), qPrintable(phone.errorText()));
    QCOMPARE(get(phone, "/info", "MAC-A").status, 401);
    QCOMPARE(get(phone, "/list?path=/", "MAC-A").status, 401);
    // A wrong code gives 403 and leaves the client unpaired, as the next request confirms.
    QCOMPARE(post(phone, "/pair?code=111111", "MAC-A").status, 403);
    QCOMPARE(get(phone, "/info", "MAC-A").status, 401);
    // The right code pairs MAC-A, and from then on its requests to both endpoints pass.
    QCOMPARE(post(phone, "/pair?code=246810", "MAC-A").status, 200);
    QCOMPARE(get(phone, "/info", "MAC-A").status, 200);
    QCOMPARE(get(phone, "/list?path=/", "MAC-A").status, 200);
    // Pairing is per client: another computer, or one without an identity, is still refused.
    QCOMPARE(get(phone, "/info", "MAC-B").status, 401);
    QCOMPARE(get(phone, "/info", "").status, 401);
}

void TestPhoneServer::routingStatuses_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    // Each row is sent as raw bytes, so malformed heads reach the server unaltered.
    QTest::newRow("unknown endpoint") << RawHttp::request("GET", "/nothing") << 404;
    QTest::newRow("endpoint path is exact") << RawHttp::request("GET", "/info/") << 404;
    QTest::newRow("POST to /info") << RawHttp::request("POST", "/info") << 405;
    QTest::newRow("GET to /pair") << RawHttp::request("GET", "/pair?code=1") << 405;
    // With no pairing code configured, pairing with any code succeeds.
    QTest::newRow("pair without pairing code") << RawHttp::request("POST", "/pair?code=1") << 200;
    QTest::newRow("garbage") << QByteArray("hello there\r\n\r\n") << 400;
    QTest::newRow("missing Host") << QByteArray("GET /info HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("chunked upload") << QByteArray("POST /upload?path=/x HTTP/1.1\r\nHost: t\r\n"
                                                  "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
                                    << 501;
    // Host is required only from HTTP/1.1 on, so a 1.0 request without it is still answered.
    QTest::newRow("HTTP/1.0 without Host") << QByteArray("GET /info HTTP/1.0\r\n\r\n") << 200;
}

void TestPhoneServer::routingStatuses()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    PhoneProcess phone;
    QVERIFY2(phone.start(), qPrintable(phone.errorText()));
    const RawHttp::Reply reply = RawHttp::exchange(phone.host(), phone.port(), request);
    QCOMPARE(reply.status, status);
    // Every row, error or success, must end with the server closing the connection and a
    // Content-Length that matches the body received.
    QVERIFY(reply.closedByPeer);
    QCOMPARE(reply.header("content-length").toLongLong(), reply.body.size());
}

void TestPhoneServer::oversizedHeadIsRefusedAndServerLivesOn()
{
    PhoneProcess phone;
    QVERIFY2(phone.start(), qPrintable(phone.errorText()));
    // Never sends the blank line; the answer must come without it, once the cap is passed.
    QByteArray endless = "GET /info HTTP/1.1\r\nHost: t\r\n";
    // Each pad line adds 209 bytes; the loop stops once the head reaches 200 KiB, still without
    // the blank line that would end it.
    while (endless.size() < 200 * 1024)
        endless += "X-Pad: " + QByteArray(200, 'p') + "\r\n";
    const RawHttp::Reply reply = RawHttp::exchange(phone.host(), phone.port(), endless);
    QCOMPARE(reply.status, 431);
    QVERIFY(reply.closedByPeer);
    // A fresh connection is still served, so refusing the oversized head did not take the process
    // down.
    QCOMPARE(get(phone, "/info").status, 200);
}

void TestPhoneServer::idleConnectionsAreCapped()
{
    PhoneProcess phone;
    QVERIFY2(phone.start(), qPrintable(phone.errorText()));
    // Connections that never send a byte must not pile up without end.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // Opens 300 connections that never send anything; each must connect before the next is opened.
    for (int i = 0; i < 300; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(phone.host(), phone.port());
        QVERIFY(idle.back()->waitForConnected(5000));
    }
    const auto closedCount = [&idle] {
        return std::count_if(idle.begin(), idle.end(),
                             [](const auto& socket) { return socket->state() != QAbstractSocket::ConnectedState; });
    };
    // The test expects exactly 44 of the 300 to be closed, so the server keeps at most 256 silent
    // connections; QTRY waits for the closes to happen.
    QTRY_COMPARE(closedCount(), 300 - 256);
    // Waiting a further 300 ms and recounting checks that the server stops at 44 and does not go
    // on closing the connections it kept.
    QTest::qWait(300);
    QCOMPARE(closedCount(), 300 - 256);
    // Once they are gone, the server answers again.
    idle.clear();
    // Clearing the vector destroys the sockets and so closes them; QTRY retries until the server
    // has noticed and serves the request.
    QTRY_COMPARE(get(phone, "/info").status, 200);
}

void TestPhoneServer::faultsShapeTheAnswer_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("status");    // 0: no head at all
    QTest::addColumn<int>("bodyBytes"); // -1: the whole body
    QTest::addColumn<bool>("closed");

    // Each fault is written as path, kind and an optional number; the columns give the expected
    // status (0 when nothing arrives), how many body bytes arrive (-1 for all of them) and whether
    // the server closes.
    QTest::newRow("status") << QStringLiteral("/info:status:503") << 503 << 0 << true;
    QTest::newRow("close") << QStringLiteral("/info:close") << 0 << 0 << true;
    QTest::newRow("head-close") << QStringLiteral("/info:head-close") << 200 << 0 << true;
    QTest::newRow("short") << QStringLiteral("/info:short:7") << 200 << 7 << true;
    QTest::newRow("close-mid") << QStringLiteral("/info:close-mid:3") << 200 << 3 << true;
    // stall-mid and silent keep the connection open, so the test only sees an exchange that timed
    // out with closedByPeer false.
    QTest::newRow("stall-mid") << QStringLiteral("/info:stall-mid:5") << 200 << 5 << false;
    QTest::newRow("silent") << QStringLiteral("/info:silent") << 0 << 0 << false;
    // A fault on /list must not touch /info, which gets its full normal answer.
    QTest::newRow("other path untouched") << QStringLiteral("/list:close") << 200 << -1 << true;
}

void TestPhoneServer::faultsShapeTheAnswer()
{
    QFETCH(QString, fault);
    QFETCH(int, status);
    QFETCH(int, bodyBytes);
    QFETCH(bool, closed);
    PhoneProcess phone;
    QVERIFY2(phone.start({QStringLiteral("--fault"), fault}), qPrintable(phone.errorText()));
    // Rows that never close get a 1.5 s timeout, since their exchange can only end by waiting it
    // out.
    const RawHttp::Reply reply = get(phone, "/info", "TEST-CLIENT", closed ? 10000 : 1500);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.closedByPeer, closed);
    // With no status, not a single byte may have arrived; otherwise a 200 must announce over 20
    // bytes, more than any cut in the rows (at most 7), so the announced length shows the body was
    // cut.
    if (status == 0) {
        QVERIFY(reply.raw.isEmpty());
        return;
    }
    // The head always announces the real length, so the client can tell it was cut short.
    if (status == 200)
        QVERIFY(reply.header("content-length").toLongLong() > 20);
    // Rows with -1 expect the whole body, measured against the announced length.
    if (bodyBytes >= 0)
        QCOMPARE(reply.body.size(), bodyBytes);
    else
        QCOMPARE(reply.body.size(), reply.header("content-length").toLongLong());
}

void TestPhoneServer::silentFaultHoldsOnlyItsOwnConnection()
{
    PhoneProcess phone;
    QVERIFY2(phone.start({QStringLiteral("--fault"), QStringLiteral("/info:silent")}), qPrintable(phone.errorText()));
    QTcpSocket hanging;
    hanging.connectToHost(phone.host(), phone.port());
    QVERIFY(hanging.waitForConnected(5000));
    hanging.write(RawHttp::request("GET", "/info"));
    QVERIFY(hanging.waitForBytesWritten(5000));
    // Others are served meanwhile.
    QCOMPARE(get(phone, "/list?path=/").status, 200);
    // The hanging connection must still have no bytes after the other request completed, and must
    // still be open: silent neither answers nor closes.
    QVERIFY(!hanging.waitForReadyRead(300));
    QCOMPARE(hanging.state(), QAbstractSocket::ConnectedState);
}

void TestPhoneServer::trickleSendsSlowly()
{
    // trickle:3 sends the /nothing answer one byte every 3 ms, and the 404 must still arrive
    // whole.
    PhoneProcess phone;
    QVERIFY2(phone.start({QStringLiteral("--fault"), QStringLiteral("/nothing:trickle:3")}),
             qPrintable(phone.errorText()));
    const RawHttp::Reply reply = get(phone, "/nothing");
    QCOMPARE(reply.status, 404);
    QCOMPARE(reply.body.size(), reply.header("content-length").toLongLong());
    QVERIFY(reply.closedByPeer);
    // One byte every 3 ms: the whole answer cannot arrive faster than that.
    QVERIFY2(reply.elapsedMs >= reply.raw.size() * 3 * 8 / 10,
             qPrintable(QStringLiteral("%1 bytes in %2 ms").arg(reply.raw.size()).arg(reply.elapsedMs)));
}

void TestPhoneServer::limitedFaultFailsOnceThenAnswers()
{
    PhoneProcess phone;
    // @N limits how many requests a fault touches: the test expects the first request closed with
    // no head, the next two answered 500, and normal answers once both counts are used up.
    QVERIFY2(phone.start({QStringLiteral("--fault"), QStringLiteral("/info:close@1"), QStringLiteral("--fault"),
                          QStringLiteral("/info:status:500@2")}),
             qPrintable(phone.errorText()));
    QCOMPARE(get(phone, "/info").status, 0);
    QCOMPARE(get(phone, "/info").status, 500);
    QCOMPARE(get(phone, "/info").status, 500);
    QCOMPARE(get(phone, "/info").status, 200);
    QCOMPARE(get(phone, "/info").status, 200);
}

void TestPhoneServer::commandLine()
{
    // --help must exit 0 and mention every option and every fault kind, including argument forms
    // such as short:N and the @N count.
    const QString bin = PhoneProcess::binaryPath();
    QVERIFY(!bin.isEmpty());
    QProcess help;
    help.start(bin, {QStringLiteral("--help")});
    QVERIFY(help.waitForFinished(5000));
    QCOMPARE(help.exitCode(), 0);
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    for (const char* word : {"--root",
                             "--host",
                             "--port",
                             "--name",
                             "--system-version",
                             "--platform",
                             "--storage-free",
                             "--pairing-code",
                             "--no-folder-endpoints",
                             "--no-hash",
                             "--tree-prefix",
                             "--fault",
                             "silent",
                             "head-close",
                             "short:N",
                             "trickle:MS",
                             "status:CODE",
                             "stall-mid:N",
                             "close-mid:N",
                             "corrupt-digest",
                             "slow-read:MS",
                             "@N"})
        QVERIFY2(text.contains(QLatin1String(word)), word);

    // Each set must be refused: no root, a root that does not exist, an unknown fault kind, a
    // fault missing its number, a port above 65535 and an unknown option.
    const QList<QStringList> refused = {
        {}, // no --root
        {QStringLiteral("--root"), QStringLiteral("/nonexistent/zorvane")},
        {QStringLiteral("--root"), QStringLiteral("/tmp"), QStringLiteral("--fault"), QStringLiteral("/info:explode")},
        {QStringLiteral("--root"), QStringLiteral("/tmp"), QStringLiteral("--fault"), QStringLiteral("/info:short")},
        {QStringLiteral("--root"), QStringLiteral("/tmp"), QStringLiteral("--port"), QStringLiteral("70000")},
        {QStringLiteral("--root"), QStringLiteral("/tmp"), QStringLiteral("--bogus")},
    };
    for (const QStringList& args : refused) {
        QProcess process;
        process.start(bin, args);
        QVERIFY(process.waitForFinished(5000));
        // Refusal means a non-zero exit, nothing on standard output and a message on standard
        // error; the joined arguments name the failing case.
        QVERIFY2(process.exitCode() != 0, qPrintable(args.join(QLatin1Char(' '))));
        QVERIFY(process.readAllStandardOutput().isEmpty());
        QVERIFY(!process.readAllStandardError().isEmpty());
    }
}

void TestPhoneServer::terminatedMidUploadLeavesNoTemporaryFile_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("piece"); // the start of the body; the rest never comes
    // (A single file's upload is written to an unnamed temporary file, which cannot outlive the
    // process; an archive's files are written beside their targets under a part name.)
    // A tar header for "F/a.bin" of 1,000,000 bytes, then part of its data.
    QByteArray header(512, '\0');
    // Fields follow the ustar layout: name, mode, size and mtime as octal text, type '0' for a
    // regular file, and the ustar magic.
    header.replace(0, 7, "F/a.bin");
    header.replace(100, 7, "0000644");
    header.replace(124, 11, "00003641100");
    header.replace(136, 11, "00000000000");
    header[156] = '0';
    header.replace(257, 5, "ustar");
    // The checksum is summed with its own eight bytes taken as spaces, as the tar format requires.
    header.replace(148, 8, "        ");
    int sum = 0;
    for (const char c : std::as_const(header))
        sum += static_cast<unsigned char>(c);
    // The unsigned sum of all 512 bytes goes in as six octal digits and a NUL, leaving the eighth
    // byte a space.
    header.replace(148, 7, QByteArray::number(sum, 8).rightJustified(6, '0') + '\0');
    // Only 200,000 bytes of the file's data follow, so the archive stops mid-file.
    QTest::newRow("folder archive") << QByteArray("/uploadTar?path=/") << header + QByteArray(200000, 'x');
}

// Ended by SIGTERM mid-upload, the phone leaves no partial or temporary file in its cabin.
void TestPhoneServer::terminatedMidUploadLeavesNoTemporaryFile()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, piece);
    PhoneProcess phone;
    QVERIFY2(phone.start(), qPrintable(phone.errorText()));
    QTcpSocket socket;
    socket.connectToHost(phone.host(), phone.port());
    QVERIFY(socket.waitForConnected(5000));
    // Content-Length announces 2,000,000 bytes but only the piece is sent, so the upload stays
    // open and unfinished.
    socket.write("POST " + target
                 + " HTTP/1.1\r\nHost: t\r\nX-QVX-Client: TEST-CLIENT\r\nContent-Length: 2000000\r\n\r\n" + piece);
    // Lists every file under the root recursively, hidden and system ones included, so no leftover
    // escapes the count whatever its name or attributes.
    const auto filesBelow = [&] {
        QStringList found;
        QDirIterator it(phone.root(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    };
    // Under way: the phone holds part of it on disk.
    QTRY_VERIFY_WITH_TIMEOUT(!filesBelow().isEmpty(), 10000);
    // Termination must end the process with exit code 0 and leave no file at all; this also means
    // the root must start empty, or the wait above would pass before any upload data reached disk.
    QCOMPARE(phone.terminate(), 0);
    QCOMPARE(filesBelow(), QStringList());
}

QTEST_GUILESS_MAIN(TestPhoneServer)
#include "tst_phoneserver.moc"

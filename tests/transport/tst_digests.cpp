#include "rawpeer.h"

#include "phoneprocess.h"
#include "scopedsettings.h"

#include "transport/transporterror.h"
#include "transport/wifitransport.h"
#include "common/zorvaneerror.h"

#include "taskrunner.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

using Tree = QMap<QString, QString>;

// Expected digests for empty content and for the three bytes "abc", as the fileDigests rows pair
// them; the local and the remote tests both use them.
const QString emptyDigest = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
const QString abcDigest = QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Parent folders are created first so that nested paths such as root + "/b/.hidden/y.txt" can
    // be written in one call; Truncate and the full-length write check leave exactly these bytes
    // in the file.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QString sha256Of(const QByteArray& bytes)
{
    // Hashes the bytes in memory, without the code under test, to give an independent reference
    // for the large row.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString describe(const std::optional<QString>& digest)
{
    return digest ? *digest : QStringLiteral("<none>");
}

QString describe(const std::optional<Tree>& tree)
{
    if (!tree)
        return QStringLiteral("<none>");
    QStringList pairs;
    for (auto it = tree->begin(); it != tree->end(); ++it)
        pairs << it.key() + QLatin1Char('=') + it.value();
    return QLatin1Char('{') + pairs.join(QLatin1Char(' ')) + QLatin1Char('}');
}

QString describe(const std::optional<DigestTree>& tree)
{
    // Goes through toMap so that a DigestTree prints in exactly the same form as a plain map built
    // by the test.
    return describe(tree ? std::optional<Tree>(tree->toMap()) : std::nullopt);
}

QString describe(const DigestTree& tree)
{
    return describe(std::optional<Tree>(tree.toMap()));
}

// What a request ended with, as text: its value, or its failure text.
template <typename T>
QString outcomeOf(QCoro::Task<T>&& task)
{
    try {
        return describe(runTask(std::move(task)));
    } catch (const std::exception& error) {
        return QStringLiteral("failed: ") + errorDescription(error);
    }
}

WiFiDeviceInfo phoneAt(const QString& host, quint16 port)
{
    // Only the endpoint affects the connection here; the id and the name are fixed labels.
    WiFiDeviceInfo info;
    info.id = QStringLiteral("test-phone");
    info.name = QStringLiteral("测试机");
    info.endpoint = NetworkEndpoint::hostAndPort(host, port);
    return info;
}

} // namespace

class DigestsTest : public QObject
{
    Q_OBJECT

private:
    ScopedSettings m_settings;
    TransportTimings m_fast{1000ms, 1000ms, 100ms};
    // Scratch folder for the local-file tests; fileDigests names each file after its data tag, so
    // every row writes to its own path.
    QTemporaryDir m_work;

    std::unique_ptr<WiFiTransport> connectedTo(const QString& host, quint16 port)
    {
        auto transport = std::make_unique<WiFiTransport>(m_fast);
        // The connect must finish before any request is sent; against a RawPeer its first script
        // answers this step.
        runTask(transport->connect(phoneAt(host, port), std::nullopt, false));
        return transport;
    }

    std::unique_ptr<WiFiTransport> answeredBy(RawPeer& peer, int status, const QByteArray& body)
    {
        // Script order matters: the first connection answers the connect and the second gives the
        // reply under test.
        peer.setScripts({RawPeer::infoAnswer(), RawPeer::answer(status, body)});
        return connectedTo(QStringLiteral("127.0.0.1"), peer.port());
    }

    std::unique_ptr<PhoneProcess> startPhone(const QStringList& args = {})
    {
        auto phone = std::make_unique<PhoneProcess>();
        // qFatal stops the whole run, because no check in the caller can go on without a phone.
        if (!phone->start(args))
            qFatal("%s", qPrintable(phone->errorText()));
        return phone;
    }

private slots:
    void fileDigests_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty") << QByteArray() << emptyDigest;
        QTest::newRow("abc") << QByteArray("abc") << abcDigest;
        // Across the 1 MiB read boundary.
        QByteArray big(1048576 + 1, Qt::Uninitialized);
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char(i * 7 + i / 251);
        QTest::newRow("1 MiB + 1") << big << sha256Of(big);
    }

    void fileDigests()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        const QString path = m_work.filePath(QString::fromLatin1(QTest::currentDataTag()));
        writeFile(path, content);
        QCOMPARE(describe(WiFiTransport::sha256Hex(path)), expected);
    }

    void unreadableFileHasNoDigest()
    {
        // A missing file yields no digest rather than throwing.
        QCOMPARE(describe(WiFiTransport::sha256Hex(m_work.filePath("missing"))), "<none>");
        // A named pipe would block the reader for ever; in a tree it is simply not a file.
        const QString root = m_work.filePath("withpipe");
        writeFile(root + "/a.txt", "abc");
        // mkfifo returns 0 on success; the pipe sits beside a regular file so the manifest below
        // can show that it is left out.
        QCOMPARE(::mkfifo(QFile::encodeName(root + "/pipe").constData(), 0600), 0);
        QCOMPARE(describe(WiFiTransport::sha256Hex(root + "/pipe")), "<none>");
        // The manifest keeps only a.txt; the pipe is neither hashed nor allowed to block the walk.
        QCOMPARE(describe(WiFiTransport::sha256Manifest(root)), describe(Tree{{QStringLiteral("a.txt"), abcDigest}}));
    }

    void manifestLeavesOutHiddenItemsAndFolders()
    {
        const QString root = m_work.filePath("tree");
        writeFile(root + "/a/x.txt", "abc");
        writeFile(root + "/.git/config", "[core]");
        writeFile(root + "/.DS_Store", "ds");
        writeFile(root + "/b/.hidden/y.txt", "y");
        writeFile(root + "/b/.z", "z");
        QDir().mkpath(root + "/empty/deeper");
        const Tree expected{{QStringLiteral("a/x.txt"), abcDigest}};

        // Four spellings of the same folder (a trailing slash, "./", "empty/../") must give
        // identical relative keys, so the way the root is written never leaks into the keys.
        for (const QString& spelling : {root, root + "/", root + "/./", root + "/empty/../"})
            QCOMPARE(describe(WiFiTransport::sha256Manifest(spelling)), describe(expected));
        QCOMPARE(describe(WiFiTransport::sha256Manifest(m_work.filePath("missing"))), "{}");
        QCOMPARE(describe(WiFiTransport::sha256Manifest(root + "/empty")), "{}");
    }

    // The phone's digests agree with ours, and a phone without them gives none rather than an error.
    void remoteDigestsFromThePhone()
    {
        // One run per phone mode: plain, --tree-prefix, --no-hash, and faults that corrupt both
        // the file and the tree digests. The branches below pick the check that fits each mode.
        for (const QStringList& args :
             {QStringList(), QStringList{"--tree-prefix"}, QStringList{"--no-hash"},
              QStringList{"--fault", "/hash:corrupt-digest", "--fault", "/hashTree:corrupt-digest"}}) {
            auto phone = startPhone(args);
            writeFile(phone->root() + "/相册/x.txt", "abc");
            writeFile(phone->root() + "/相册/sub/y.bin", QByteArray(300'000, 'y'));
            writeFile(phone->root() + "/相册/.git/config", "c");
            auto transport = connectedTo(phone->host(), phone->port());
            // The local manifest of the very folder the phone serves is the reference, so
            // .git/config is absent from it as in the manifest test.
            const Tree local = WiFiTransport::sha256Manifest(phone->root() + "/相册").toMap();

            const QString file = outcomeOf(transport->remoteFileSHA256("/相册/x.txt"));
            const QString tree = outcomeOf(transport->remoteTreeSHA256("/相册/"));
            QCOMPARE(outcomeOf(transport->remoteFileSHA256("/相册/nope.txt")), "<none>");
            QCOMPARE(outcomeOf(transport->remoteTreeSHA256("/nope")), "<none>");

            if (args.isEmpty()) {
                QCOMPARE(file, abcDigest);
                QCOMPARE(tree, describe(local));
            } else if (args.first() == "--tree-prefix") {
                Tree prefixed;
                // Under --tree-prefix the keys come back with "相册/" in front, and remoteTreeSHA256
                // passes them through unchanged.
                for (auto it = local.begin(); it != local.end(); ++it)
                    prefixed.insert("相册/" + it.key(), it.value());
                QCOMPARE(tree, describe(prefixed));
            } else if (args.first() == "--no-hash") {
                QCOMPARE(file, "<none>");
                QCOMPARE(tree, "<none>");
            } else {
                // Corrupted digests keep their shape (64 characters, the same text length for the
                // tree) but not their value.
                QVERIFY(file.size() == 64 && file != abcDigest);
                QVERIFY(tree.size() == describe(local).size() && tree != describe(local));
            }
        }
    }

    void fileAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");

        // Replies are lower-cased and trimmed of spaces, tabs and CR LF before the length check,
        // so both rows yield abcDigest.
        const QByteArray upper = abcDigest.toUpper().toLatin1();
        QTest::newRow("upper case, line break") << 200 << upper + "\n" << abcDigest;
        QTest::newRow("spaces and CR LF") << 200 << " \t" + upper + " \r\n" << abcDigest;
        // Exactly 64 characters are accepted; 63 or 65 give no digest.
        QTest::newRow("63 characters") << 200 << abcDigest.left(63).toLatin1() << "<none>";
        QTest::newRow("65 characters") << 200 << abcDigest.toLatin1() + "0"
                                       << "<none>";
        QTest::newRow("empty") << 200 << QByteArray() << "<none>";
        QTest::newRow("not UTF-8") << 200 << QByteArray(64, '\xff') << "<none>";
        // 404 means the phone has no digest, whereas 500 and 204 are failures that carry the
        // status in their text.
        QTest::newRow("404") << 404 << abcDigest.toLatin1() << "<none>";
        QTest::newRow("500") << 500 << abcDigest.toLatin1() << "failed: 读取远端哈希失败（HTTP 500）";
        QTest::newRow("204") << 204 << QByteArray() << "failed: 读取远端哈希失败（HTTP 204）";
    }

    void fileAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        RawPeer peer;
        auto transport = answeredBy(peer, status, body);
        QCOMPARE(outcomeOf(transport->remoteFileSHA256("/a.txt")), expected);
    }

    void treeAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");

        const QByteArray upper = abcDigest.toUpper().toLatin1();
        const QByteArray other = QByteArray(64, '1');
        // UPPER and OTHER stand for those digests in the bodies below.
        const auto body = [&](const char* text) {
            // Replaces the placeholders with the real digests, so the JSON stays readable in the
            // rows below.
            return QByteArray(text).replace("UPPER", upper).replace("OTHER", other);
        };
        // Trace: a.txt first gets "AB", then the later entry overwrites it with OTHER. The entry
        // without a sha256 and the entry without a path are dropped, "size" and "more" are
        // ignored, and "/c/d.txt" keeps its slash. Because '/' sorts before 'a', it prints first.
        QTest::newRow("lower-cased, later wins, incomplete skipped")
            << 200
            << body(R"({"files":[{"path":"a.txt","sha256":"AB"},{"path":"b.txt"},{"sha256":"cd"},)"
                    R"({"path":"/c/d.txt","sha256":"UPPER","size":3},{"path":"a.txt","sha256":"OTHER"}],)"
                    R"("more":{"nested":[1,2,{"deep":null}]}})")
            << "{/c/d.txt=" + abcDigest + " a.txt=" + QString(other) + "}";
        // Kept, but equal to nothing: a file whose digest is garbled is not found the same.
        QTest::newRow("digest not 64 hex digits")
            << 200 << QByteArray(R"({"files":[{"path":"a","sha256":"xyz"}]})") << "{a=<invalid>}";
        // Escapes and characters beyond the basic plane come through as the phone meant them.
        QTest::newRow("escaped path")
            << 200 << body(R"({"files":[{"path":"\u7167\u7247\/\ud83d\ude00 \u0022q\u0022.jpg","sha256":"OTHER"}]})")
            << "{照片/😀 \"q\".jpg=" + QString(other) + "}";
        QTest::newRow("empty list") << 200 << QByteArray(R"({"files":[]})") << "{}";
        // A digest that is a number drops only that entry and leaves an empty tree, unlike a
        // malformed string, which is kept as <invalid>.
        QTest::newRow("digest not text") << 200 << QByteArray(R"({"files":[{"path":"a","sha256":5}]})") << "{}";
        // A wrong overall shape rejects the whole answer: "files" not an array, any element not an
        // object, no "files" key, a top-level array, or broken JSON.
        QTest::newRow("files is an object") << 200 << QByteArray(R"({"files":{"path":"a","sha256":"ab"}})") << "<none>";
        QTest::newRow("an element not an object")
            << 200 << QByteArray(R"({"files":[{"path":"a","sha256":"ab"},"b"]})") << "<none>";
        QTest::newRow("no files") << 200 << QByteArray(R"({"file":[]})") << "<none>";
        QTest::newRow("top level array") << 200 << QByteArray(R"([{"files":[]}])") << "<none>";
        QTest::newRow("not JSON") << 200 << QByteArray(R"({"files":[)") << "<none>";
        QTest::newRow("404") << 404 << QByteArray(R"({"files":[]})") << "<none>";
        QTest::newRow("500") << 500 << QByteArray() << "failed: 读取远端目录哈希失败（HTTP 500）";
    }

    void treeAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        RawPeer peer;
        auto transport = answeredBy(peer, status, body);
        QCOMPARE(outcomeOf(transport->remoteTreeSHA256("/d")), expected);
    }

    // A phone hashing a large file or folder may be silent long before its answer starts. While
    // it answers the pings sent meanwhile it is working, not gone; when it answers nothing (or only
    // takes connections, as a suspended app's socket does), the wait ends as any silence does.
    void aPhoneHashingLongIsAskedWhetherItIsStillThere_data()
    {
        QTest::addColumn<bool>("answersPings");
        QTest::addColumn<bool>("folder");
        QTest::newRow("file, answers pings") << true << false;
        QTest::newRow("folder, answers pings") << true << true;
        QTest::newRow("file, silent") << false << false;
        QTest::newRow("folder, silent") << false << true;
    }

    void aPhoneHashingLongIsAskedWhetherItIsStillThere()
    {
        QFETCH(bool, answersPings);
        QFETCH(bool, folder);
        const QByteArray digest(64, 'a');
        const QByteArray body =
            folder ? QByteArray(R"({"files":[{"path":"a","sha256":"D"}]})").replace("D", digest) : digest;
        // Several idle limits of silence before the answer's first byte.
        RawPeer::Script hashing{RawPeer::pause(3500)};
        hashing << RawPeer::answer(200, body);
        RawPeer peer;
        peer.setScripts(
            {RawPeer::infoAnswer(), hashing, answersPings ? RawPeer::infoAnswer() : RawPeer::Script{RawPeer::hold()}});
        auto transport = connectedTo(QStringLiteral("127.0.0.1"), peer.port());
        const QString outcome = folder ? outcomeOf(transport->remoteTreeSHA256("/album"))
                                       : outcomeOf(transport->remoteFileSHA256("/big.mov"));
        if (answersPings) {
            QCOMPARE(outcome, folder ? "{a=" + QString(digest) + "}" : QString(digest));
            // More than three connections means at least two pings beyond the connect and the
            // request.
            QVERIFY(peer.connectionCount() > 3); // asked meanwhile, not only waited
        } else {
            // A peer that stays silent ends in the transport's timeout failure rather than a wait
            // without end.
            QVERIFY2(outcome.startsWith(QStringLiteral("failed: WiFi 传输超时")), qPrintable(outcome));
        }
    }

    // A tree past what this program can check is refused with a text that says so, rather than
    // read into memory without end.
    void treesPastTheLimitsAreRefused()
    {
        const QByteArray digest(64, 'a');
        // The paths "a", "b" and "cccc" make three files totalling six bytes. So maxFiles 3 with
        // maxPathBytes 6 accepts the tree, maxFiles 2 refuses it on the count, and maxPathBytes 5
        // refuses it on size.
        const QByteArray three = QByteArray(R"({"files":[{"path":"a","sha256":"D"},{"path":"b","sha256":"D"},)"
                                            R"({"path":"cccc","sha256":"D"}]})")
                                     .replace("D", digest);
        struct Case
        {
            DigestTreeDecoder::Limits limits;
            QString expected;
        };
        const QString whole = "{a=" + QString(digest) + " b=" + QString(digest) + " cccc=" + QString(digest) + "}";
        const Case cases[] = {
            {{.maxFiles = 3, .maxPathBytes = 6}, whole},
            {{.maxFiles = 2, .maxPathBytes = 6},
             QStringLiteral("failed: 手机列出的文件超过 2 个，超出了本程序能校验的数量")},
            {{.maxFiles = 3, .maxPathBytes = 5},
             QStringLiteral("failed: 手机的目录哈希过大，超出了本程序能校验的数量")},
        };
        for (const Case& c : cases) {
            RawPeer peer;
            auto transport = answeredBy(peer, 200, three);
            // The limits are set after the connect and before the request, so they apply to the
            // tree answer.
            transport->setAnswerLimits({}, c.limits);
            QCOMPARE(outcomeOf(transport->remoteTreeSHA256("/d")), c.expected);
        }
    }
};

QTEST_GUILESS_MAIN(DigestsTest)
#include "tst_digests.moc"

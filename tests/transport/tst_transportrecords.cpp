/*
 * Checks three transport helpers without any network: remoteOperationError, which maps an
 * operation name and HTTP status to a TransportError; QueryEncoding, which builds request targets
 * and percent-encodes values; and ServerInfo::decode, which parses a phone's info JSON or throws
 * PlatformError. Each *_data slot fills a table, and the slot of the same name runs once per row
 * through QFETCH. The column names and types must therefore match between the two. All inputs are
 * in-memory literals, so each row pins one exact output string or rejection.
 */
#include "transport/queryencoding.h"
#include "transport/serverinfo.h"
#include "transport/transporterror.h"
#include "common/zorvaneerror.h"

#include <QTest>

class TransportRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void remoteOperationErrors_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected"); // empty: pairingRequired
        // An empty expected string is a sentinel that the test slot reads as "pairing required",
        // not as a literal message.
        QTest::newRow("401 is pairing") << "复制" << 401 << QString();
        QTest::newRow("403") << "删除" << 403 << "删除失败：手机端拒绝该操作（不允许操作文件舱根）";
        // The 404 message keeps the status number in its text, while the 403 and 409 messages
        // carry none.
        QTest::newRow("404 keeps its own number")
            << "删除" << 404 << "删除失败（HTTP 404）：文件不存在，或手机端 App 版本过旧（请在手机上更新后重试）";
        QTest::newRow("409") << "重命名" << 409 << "重命名失败：同名文件已存在";
        // A 2xx status passed here still yields operationFailed, with the status in the text.
        QTest::newRow("204 is a failure too") << "删除" << 204 << "删除失败（HTTP 204）";
        QTest::newRow("500") << "拉取文件夹" << 500 << "拉取文件夹失败（HTTP 500）";
    }

    void remoteOperationErrors()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QString, expected);
        const TransportError error = remoteOperationError(operation, status);
        // The pairing description is fixed and never contains the operation name, so only the kind
        // and that one text are checked on this branch.
        if (expected.isEmpty()) {
            QCOMPARE(error.kind(), TransportError::Kind::pairingRequired);
            QCOMPARE(error.description(),
                     QStringLiteral("手机端需要配对：请打开手机 App 的「连接管理」，把配对码输入到 PC"));
        } else {
            QCOMPARE(error.kind(), TransportError::Kind::operationFailed);
            QCOMPARE(error.description(), expected);
        }
    }

    void queryEncoding_data()
    {
        QTest::addColumn<QString>("apiPath");
        QTest::addColumn<QVariant>("remotePath");
        QTest::addColumn<QueryItems>("extra");
        QTest::addColumn<QString>("expected");
        QTest::newRow("root") << "/list" << QVariant("/") << QueryItems{} << "/list?path=/";
        // These rows pin path normalization. An empty path becomes "/", and "//DCIM//a b/" loses
        // its doubled and trailing slashes. Spaces become %20, but the slashes inside a path stay
        // literal.
        QTest::newRow("empty path is the root") << "/list" << QVariant("") << QueryItems{} << "/list?path=/";
        QTest::newRow("doubled and trailing slashes, space")
            << "/list" << QVariant("//DCIM//a b/") << QueryItems{} << "/list?path=/DCIM/a%20b";
        QTest::newRow("Chinese stays raw")
            << "/download" << QVariant("/照片/猫 咪.jpg") << QueryItems{} << "/download?path=/照片/猫%20咪.jpg";
        // Unlike the path, an extra value's '/' is encoded as %2F, and extra items follow the path
        // in the order given.
        QTest::newRow("value with a slash is encoded whole")
            << "/rename" << QVariant("/a.txt") << QueryItems{{"to", "a/b"}} << "/rename?path=/a.txt&to=a%2Fb";
        // A null QVariant means no path at all: the path key is left out, and with no items, no
        // '?' is added either.
        QTest::newRow("no path, one item")
            << "/pair" << QVariant() << QueryItems{{"code", "123456"}} << "/pair?code=123456";
        QTest::newRow("no query at all") << "/info" << QVariant() << QueryItems{} << "/info";
        // Only the unreserved ASCII marks - . _ ~ survive; & = ? # + and % are each
        // percent-encoded.
        QTest::newRow("punctuation and symbols") << "/x" << QVariant() << QueryItems{{"k", "a&b=c?d#e+f%g-h.i_j~k"}}
                                                 << "/x?k=a%26b%3Dc%3Fd%23e%2Bf%25g-h.i_j~k";
        // Non-ASCII characters in the Basic Multilingual Plane stay raw, as the Chinese row shows.
        // The emoji outside it becomes its four UTF-8 bytes.
        QTest::newRow("marks, other scripts, emoji")
            << "/x" << QVariant() << QueryItems{{"k", QString::fromUtf8("e\u0301ß٣😀")}}
            << QString::fromUtf8("/x?k=e\u0301ß٣%F0%9F%98%80");
    }

    void queryEncoding()
    {
        QFETCH(QString, apiPath);
        QFETCH(QVariant, remotePath);
        QFETCH(QueryItems, extra);
        QFETCH(QString, expected);
        // An invalid QVariant maps to nullopt, meaning no path key. A valid empty string is still
        // a path and normalizes to "/".
        const std::optional<QString> path = remotePath.isValid() ? std::optional(remotePath.toString()) : std::nullopt;
        QCOMPARE(QueryEncoding::requestTarget(apiPath, path, extra), expected);
    }

    void unencodableTextIsUsedAsIs()
    {
        // 0xD800 is a lone high surrogate with no valid UTF-8 form; encode must hand back the
        // input unchanged instead of failing.
        const QString lone = QString(QChar(0xD800)) + QStringLiteral(" x");
        QCOMPARE(QueryEncoding::encode(lone), lone);
    }

    void serverInfoDecoding()
    {
        const ServerInfo full = ServerInfo::decode(
            R"({"name":"小米","systemVersion":"Android 14","storageFree":123456789012,"platform":"android","gzip":true,"extra":1})");
        QCOMPARE(full.name, QStringLiteral("小米"));
        QCOMPARE(full.storageFree, 123456789012LL);
        QCOMPARE(full.platform, QStringLiteral("android"));
        QVERIFY(full.gzip);

        // platform and gzip are optional: when absent, they default to an empty string and false.
        const ServerInfo minimal = ServerInfo::decode(R"({"name":"a","systemVersion":"iOS 17","storageFree":0})");
        QCOMPARE(minimal.platform, QString());
        QVERIFY(!minimal.gzip);

        // Byte counts beyond what a double holds exactly keep every digit.
        const ServerInfo huge =
            ServerInfo::decode(R"({"name":"a","systemVersion":"x","storageFree":9007199254740993})");
        // 9007199254740993 is 2^53 + 1, the first integer a double cannot represent, so a
        // double-based parse would yield …992.
        QCOMPARE(huge.storageFree, 9007199254740993LL);
    }

    void serverInfoRejects_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("mentions");
        // Both non-JSON text and a JSON value that is not an object must produce a message
        // mentioning JSON.
        QTest::newRow("not JSON") << QByteArray("<html>") << "JSON";
        QTest::newRow("array") << QByteArray("[]") << "JSON";
        QTest::newRow("missing name") << QByteArray(R"({"systemVersion":"x","storageFree":1})") << "name";
        // Type mismatches are rejected, not coerced: a quoted number or 1.5 for storageFree, and a
        // string for gzip. Each message names the offending field.
        QTest::newRow("storageFree as text")
            << QByteArray(R"({"name":"a","systemVersion":"x","storageFree":"1"})") << "storageFree";
        QTest::newRow("fractional storageFree")
            << QByteArray(R"({"name":"a","systemVersion":"x","storageFree":1.5})") << "storageFree";
        QTest::newRow("gzip as text") << QByteArray(R"({"name":"a","systemVersion":"x","storageFree":1,"gzip":"yes"})")
                                      << "gzip";
    }

    void serverInfoRejects()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, mentions);
        // Reaching QFAIL means decode returned instead of throwing. Only PlatformError is caught
        // here, so any other exception type is not matched by this check.
        try {
            ServerInfo::decode(body);
            QFAIL("decoded a bad answer");
        } catch (const PlatformError& error) {
            // A substring check lets the wording around the field name change; the full
            // description is printed if it fails.
            QVERIFY2(error.description().contains(mentions), qPrintable(error.description()));
        }
    }
};

// A core application suffices because nothing here needs a GUI. The .moc include supplies the
// Q_OBJECT code for a class defined in a .cpp file.
QTEST_GUILESS_MAIN(TransportRecordsTest)
#include "tst_transportrecords.moc"

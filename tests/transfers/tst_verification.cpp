#include "transfers/transferverification.h"

#include <QTest>

using Tree = QMap<QString, QString>;

// How two digest trees are compared and how the outcome reads.
class VerificationTest : public QObject
{
    Q_OBJECT

private slots:
    void treesCompare_data()
    {
        QTest::addColumn<Tree>("ours");
        QTest::addColumn<Tree>("phone");
        QTest::addColumn<bool>("pulled");
        QTest::addColumn<QString>("line");
        const QString a(64, 'a'), b(64, 'b'), c(64, 'c');
        QTest::newRow("equal") << Tree{{"x", a}, {"d/y", b}} << Tree{{"x", a}, {"d/y", b}} << false
                               << "F：SHA-256 校验通过";
        QTest::newRow("pushed: extra files on the phone do not count")
            << Tree{{"x", a}} << Tree{{"x", a}, {"more", b}} << false << "F：SHA-256 校验通过";
        QTest::newRow("pushed: two missing, one differing")
            << Tree{{"m1", a}, {"m2", a}, {"same", b}, {"diff", c}} << Tree{{"same", b}, {"diff", a}} << false
            << "F：SHA-256 校验失败（手机端缺失 2 个（如 m1、m2）；内容不一致 1 个（如 diff））";
        QTest::newRow("at most three examples") << Tree{{"1", a}, {"2", a}, {"3", a}, {"4", a}} << Tree{} << false
                                                << "F：SHA-256 校验失败（手机端缺失 4 个（如 1、2、3））";
        // After a pull the phone's list is the reference: what the archive left out is missing
        // here; files this computer holds besides do not count.
        QTest::newRow("pulled: a file left out") << Tree{{"x", a}, {"mine", c}} << Tree{{"x", a}, {"left-out", b}}
                                                 << true << "F：SHA-256 校验失败（电脑端缺失 1 个（如 left-out））";
        QTest::newRow("pulled: nothing arrived of files the phone has")
            << Tree{} << Tree{{"x", a}} << true << "F：SHA-256 校验失败（电脑端缺失 1 个（如 x））";
        QTest::newRow("pulled: hidden items and leftovers are not taken")
            << Tree{{"x", a}} << Tree{{"x", a}, {".hidden", b}, {"__MACOSX/._x", b}} << true << "F：SHA-256 校验通过";
        QTest::newRow("nothing on either side") << Tree{} << Tree{} << true << "F：文件夹内没有文件，已跳过校验";
        QTest::newRow("an unsafe path fails the check")
            << Tree{{"x", a}} << Tree{{"x", a}, {"../x", a}} << true
            << "F：SHA-256 校验失败（手机给出的路径「../x」不安全（含“..”、空的名称或控制字符），已停止，没有写入或删除任何文件）";
    }

    void treesCompare()
    {
        QFETCH(Tree, ours);
        QFETCH(Tree, phone);
        QFETCH(bool, pulled);
        QFETCH(QString, line);
        TransferVerification::PhoneTree answer;
        answer.tree = DigestTree::fromMap(phone);
        const auto reference = pulled ? TransferVerification::Reference::phone : TransferVerification::Reference::ours;
        QCOMPARE(
            TransferVerification::checkTree(DigestTree::fromMap(ours), answer, "F", reference).outcome.reportLine("F"),
            line);
    }

    // Digests made as files were written count only for the items a walk of the folder would
    // take in, as the phone's own walk does.
    void writtenItemsAsAWalkSeesThem()
    {
        const QString d(64, '1');
        const Tree written{{"a.txt", d},        {"sub/b.txt", d},      {".hidden", d},   {"sub/.git/config", d},
                           {"__MACOSX/._a", d}, {"sub/__MACOSX/x", d}, {"x.__MACOSX", d}};
        QCOMPARE(TransferVerification::walkedItemsOf(DigestTree::fromMap(written)).toMap(),
                 (Tree{{"a.txt", d}, {"sub/b.txt", d}, {"x.__MACOSX", d}}));
    }

    // Which side decides a file's outcome: a phone without digests makes it skipped whatever
    // ours is, a failed request is told, and only two digests are compared.
    void fileOutcomes_data()
    {
        QTest::addColumn<std::optional<QString>>("local");
        QTest::addColumn<std::optional<QString>>("phoneDigest");
        QTest::addColumn<std::optional<QString>>("requestError");
        QTest::addColumn<QString>("line");
        const QString a(64, 'a'), b(64, 'b');
        const std::optional<QString> none;
        QTest::newRow("equal") << std::optional(a) << std::optional(a) << none << "f：SHA-256 校验通过";
        QTest::newRow("different") << std::optional(a) << std::optional(b) << none
                                   << "f：SHA-256 校验失败（本机 aaaaaaaaaaaa… / 手机 bbbbbbbbbbbb…）";
        QTest::newRow("phone offers none") << std::optional(a) << none << none << "f：手机端未提供哈希接口，已跳过校验";
        // Our own copy gone or unreadable is not the phone's fault.
        QTest::newRow("ours could not be made")
            << none << std::optional(a) << none << "f：本机的文件已无法读取（被删除或没有权限），未能校验";
        QTest::newRow("request failed") << std::optional(a) << none << std::optional<QString>("HTTP 500")
                                        << "f：校验请求失败（HTTP 500）";
    }

    void fileOutcomes()
    {
        QFETCH(std::optional<QString>, local);
        QFETCH(std::optional<QString>, phoneDigest);
        QFETCH(std::optional<QString>, requestError);
        const TransferVerification::PhoneFile phone{phoneDigest, requestError};
        QTEST(TransferVerification::compareFile(local, phone).reportLine("f"), "line");
    }

    void reportLines()
    {
        QCOMPARE(VerifyOutcome::skipped().reportLine("a.txt"),
                 QStringLiteral("a.txt：手机端未提供哈希接口，已跳过校验"));
        QCOMPARE(VerifyOutcome::requestFailed("连接手机失败（无响应）").reportLine("a.txt"),
                 QStringLiteral("a.txt：校验请求失败（连接手机失败（无响应））"));
    }
};

QTEST_GUILESS_MAIN(VerificationTest)
#include "tst_verification.moc"

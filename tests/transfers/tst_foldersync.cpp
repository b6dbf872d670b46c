#include "transfers/foldersync.h"

#include <QTest>

using FolderSync::DigestMap;

namespace {

const QString d1 = QString(64, QLatin1Char('1'));
const QString d2 = QString(64, QLatin1Char('2'));

} // namespace

// Working out what a sync sends, keeps and finds extra, and how it tells the user.
class FolderSyncTest : public QObject
{
    Q_OBJECT

private slots:
    void compareSortsEveryPathOnce()
    {
        const DigestMap sending{{"same.txt", d1}, {"changed.txt", d1}, {"new/deep.txt", d2}};
        const DigestMap receiving{{"same.txt", d1}, {"changed.txt", d2}, {"old.txt", d1}};
        const FolderSync::Comparison c = FolderSync::compare(sending, receiving);
        QCOMPARE(c.toSend, (QStringList{"changed.txt", "new/deep.txt"}));
        QCOMPARE(c.same, QStringList{"same.txt"});
        QCOMPARE(c.extras, QStringList{"old.txt"});

        // An empty receiving side takes everything; an empty sending side sends nothing and
        // finds everything extra.
        QCOMPARE(FolderSync::compare(sending, {}).toSend.size(), 3);
        QCOMPARE(FolderSync::compare({}, receiving).extras.size(), 3);
        QVERIFY(FolderSync::compare({}, receiving).toSend.isEmpty());
    }

    void alignPhonePaths_data()
    {
        QTest::addColumn<DigestMap>("phone");
        QTest::addColumn<DigestMap>("local");
        QTest::addColumn<DigestMap>("expected");
        const DigestMap prefixed{{"Album/a.jpg", d1}, {"Album/sub/b.jpg", d2}};
        const DigestMap plain{{"a.jpg", d1}, {"sub/b.jpg", d2}};
        QTest::newRow("as it stands") << plain << plain << plain;
        QTest::newRow("folder's name in front") << prefixed << plain << plain;
        QTest::newRow("prefixed, nothing local yet") << prefixed << DigestMap() << plain;
        // A folder whose files happen to sit in subfolders is not a prefixed answer.
        const DigestMap deep{{"x/a.jpg", d1}, {"y/b.jpg", d2}};
        QTest::newRow("ordinary subfolders, nothing local") << deep << DigestMap() << deep;
        const DigestMap mixed{{"Album/a.jpg", d1}, {"b.jpg", d2}};
        QTest::newRow("not every path prefixed") << mixed << DigestMap() << mixed;
        // A subfolder named like the folder, matched by a local path, stays as it is.
        const DigestMap sameName{{"Album/a.jpg", d1}};
        QTest::newRow("subfolder of the same name") << sameName << sameName << sameName;
    }

    void alignPhonePaths()
    {
        QFETCH(DigestMap, phone);
        QFETCH(DigestMap, local);
        QFETCH(DigestMap, expected);
        QCOMPARE(FolderSync::alignPhonePaths(phone, local, "Album"), expected);
    }

    void safeRelativePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("safe");
        QTest::newRow("file") << "a.jpg" << true;
        QTest::newRow("nested, Chinese") << "照片/2024/a b.jpg" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("parent") << "../a.jpg" << false;
        QTest::newRow("parent inside") << "a/../../b" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("double slash") << "a//b" << false;
        QTest::newRow("trailing slash") << "a/" << false;
        QTest::newRow("dot") << "./a" << false;
    }

    void safeRelativePaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, safe);
        QCOMPARE(FolderSync::isSafeRelativePath(path), safe);
    }

    void summaryLine_data()
    {
        QTest::addColumn<bool>("toPhone");
        QTest::addColumn<QStringList>("extras");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<bool>("heldBack");
        QTest::addColumn<QString>("expected");
        const QString counts = "已发送 2 个文件（3.0 MB），5 个已相同，节省 1.00 GB";
        QTest::newRow("nothing extra") << true << QStringList() << false << false << counts;
        QTest::newRow("extras kept") << true << QStringList{"a", "b", "c", "d"} << false << false
                                     << counts + "；手机端多出 4 个（如 a、b、c），未删除";
        QTest::newRow("extras removed") << false << QStringList{"a"} << true << false
                                        << counts + "；已删除电脑端多出的 1 个";
        QTest::newRow("removal held back") << true << QStringList{"a"} << false << true
                                           << counts + "；手机端多出 1 个（如 a），校验未通过，未删除";
    }

    void summaryLine()
    {
        QFETCH(bool, toPhone);
        QFETCH(QStringList, extras);
        QFETCH(bool, removed);
        QFETCH(bool, heldBack);
        QFETCH(QString, expected);
        FolderSync::Outcome outcome;
        outcome.direction = toPhone ? FolderSync::Direction::toPhone : FolderSync::Direction::toComputer;
        outcome.sent = 2;
        outcome.bytesSent = 3'000'000;
        outcome.same = 5;
        outcome.bytesSaved = 1'000'000'000;
        outcome.extras = extras;
        outcome.extrasRemoved = removed;
        outcome.removalHeldBack = heldBack;
        QCOMPARE(FolderSync::summaryLine(outcome), expected);
    }
};

QTEST_GUILESS_MAIN(FolderSyncTest)
#include "tst_foldersync.moc"

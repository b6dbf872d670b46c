/*
 * Tests FolderSync's two pure steps. compare() splits a sending and a receiving digest map into
 * paths to send, a count of identical ones and receiving-only extras. summaryLine() turns an
 * Outcome into the user's one-line report. The rows use two fixed digests and one fixed Outcome,
 * so only the direction, the extras and the two removal flags change the expected text.
 */
#include "transfers/foldersync.h"

#include <QTest>

using FolderSync::DigestMap;

namespace {

// Two different 64-character digests: whether a path is equal depends only on which of the two it
// carries.
const QString d1 = QString(64, QLatin1Char('1'));
const QString d2 = QString(64, QLatin1Char('2'));

DigestMap tree(const QMap<QString, QString>& map)
{
    return DigestTree::fromMap(map);
}

} // namespace

// Working out what a sync sends, keeps and finds extra, and how it tells the user.
class FolderSyncTest : public QObject
{
    Q_OBJECT

private slots:
    void compareSortsEveryPathOnce()
    {
        const DigestMap sending = tree({{"same.txt", d1}, {"changed.txt", d1}, {"new/deep.txt", d2}});
        const DigestMap receiving = tree({{"same.txt", d1}, {"changed.txt", d2}, {"old.txt", d1}, {"zz/last.txt", d1}});
        // Traced: same.txt matches (same = 1), changed.txt differs and new/deep.txt is missing on
        // the receiver (both to send), and old.txt and zz/last.txt exist only on the receiver
        // (extras), each path landing in exactly one place.
        const FolderSync::Comparison c = FolderSync::compare(sending, receiving);
        QCOMPARE(c.toSend, (QStringList{"changed.txt", "new/deep.txt"}));
        QCOMPARE(c.same, 1);
        QCOMPARE(c.extras, (QStringList{"old.txt", "zz/last.txt"}));
        // A digest the phone wrote wrongly equals nothing: the file is sent again.
        DigestMap garbled;
        // Added with add() rather than fromMap(), so a malformed digest value still reaches
        // compare().
        garbled.add(QStringLiteral("same.txt"), QStringLiteral("not hex"));
        QCOMPARE(FolderSync::compare(tree({{"same.txt", d1}}), garbled).toSend, QStringList{"same.txt"});

        // An empty receiving side takes everything; an empty sending side sends nothing and
        // finds everything extra.
        QCOMPARE(FolderSync::compare(sending, {}).toSend.size(), 3);
        // All four receiving paths count as extras, including the nested zz/last.txt.
        QCOMPARE(FolderSync::compare({}, receiving).extras.size(), 4);
        QVERIFY(FolderSync::compare({}, receiving).toSend.isEmpty());
    }

    void summaryLine_data()
    {
        QTest::addColumn<bool>("toPhone");
        QTest::addColumn<QStringList>("extras");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<bool>("heldBack");
        QTest::addColumn<QString>("expected");
        // The fixed Outcome below gives 2 sent, 3'000'000 bytes shown as "3.0 MB", 5 same and
        // 1'000'000'000 bytes saved shown as "1.00 GB", so sizes are written in decimal units.
        const QString counts = "已发送 2 个文件（3.0 MB），5 个已相同，节省 1.00 GB";
        QTest::newRow("nothing extra") << true << QStringList() << false << false << counts;
        // Four extras are counted, but at most three are named as examples (a、b、c).
        QTest::newRow("extras kept") << true << QStringList{"a", "b", "c", "d"} << false << false
                                     << counts + "；手机端多出 4 个（如 a、b、c），未删除";
        QTest::newRow("extras removed") << false << QStringList{"a"} << true << false
                                        << counts + "；已删除电脑端多出的 1 个";
        QTest::newRow("removal held back")
            << true << QStringList{"a"} << false << true << counts + "；手机端多出 1 个（如 a），校验未通过，未删除";
    }

    void summaryLine()
    {
        QFETCH(bool, toPhone);
        QFETCH(QStringList, extras);
        QFETCH(bool, removed);
        QFETCH(bool, heldBack);
        QFETCH(QString, expected);
        FolderSync::Outcome outcome;
        // The direction decides which side the extras are said to be on: phone-side when pushing
        // to the phone, computer-side when pulling.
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

// Names for an item kept beside one of the same name: numbered or as a copy, before the
// extension, skipping what is taken.
#include "common/freename.h"

#include <QSet>
#include <QTest>

// Each row gives the result of both FreeName::numbered and FreeName::copy for the same name and
// the same set of taken names.
class FreeNameTest : public QObject
{
    Q_OBJECT

private slots:
    // The suffix goes before the last extension, or before both parts of .tar.gz. A leading-dot
    // name like .env, or a folder like v1.2, gets the suffix at the end. In the taken row, (1) and
    // (2) are used, so numbered gives (3), and "a 副本.txt" is used, so copy moves on to "副本 2".
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("numbered");
        QTest::addColumn<QString>("copy");
        const QStringList none;
        QTest::newRow("a photo") << "海边.jpg" << false << none << "海边 (1).jpg"
                                 << "海边 副本.jpg";
        QTest::newRow("the next free number")
            << "a.txt" << false << QStringList{"a (1).txt", "a (2).txt", "a 副本.txt"} << "a (3).txt"
            << "a 副本 2.txt";
        QTest::newRow("a compressed archive") << "备份.tar.gz" << false << none << "备份 (1).tar.gz"
                                              << "备份 副本.tar.gz";
        QTest::newRow("no extension") << "README" << false << none << "README (1)"
                                      << "README 副本";
        QTest::newRow("a hidden file") << ".env" << false << none << ".env (1)"
                                       << ".env 副本";
        QTest::newRow("a folder with a dot") << "v1.2" << true << none << "v1.2 (1)"
                                             << "v1.2 副本";
        QTest::newRow("two dots in a name") << "2024.06.01.mp4" << false << none << "2024.06.01 (1).mp4"
                                            << "2024.06.01 副本.mp4";
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, isFolder);
        QFETCH(QStringList, taken);
        // The lambda captures claimed by reference, so it stays valid only while this set lives.
        const QSet<QString> claimed(taken.begin(), taken.end());
        const auto isTaken = [&](const QString& candidate) { return claimed.contains(candidate); };
        // QTEST compares the result against the column of the same name in the current row.
        QTEST(FreeName::numbered(name, isFolder, isTaken), "numbered");
        QTEST(FreeName::copy(name, isFolder, isTaken), "copy");
    }
};

// Runs the data-driven slot once per row, with no GUI.
QTEST_GUILESS_MAIN(FreeNameTest)
#include "tst_freename.moc"

// The texts the views have filled in: a name is put in as it is, whatever it holds.
#include "ui/textformatter.h"

#include <QTest>

class TextFormatterTest : public QObject
{
    Q_OBJECT

private slots:
    void fillPutsEachValueInItsPlace_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("expected");
        QTest::newRow("in order") << "「%1」到「%2」" << QStringList{"素材", "文件舱/素材"}
                                  << "「素材」到「文件舱/素材」";
        QTest::newRow("out of order") << "%2 之前是 %1" << QStringList{"甲", "乙"} << "乙 之前是 甲";
        // A folder named like a marker is not read as one.
        QTest::newRow("value holding a marker") << "「%1」到「%2」" << QStringList{"%2", "目标"} << "「%2」到「目标」";
        QTest::newRow("missing value") << "「%1」到「%2」" << QStringList{"甲"} << "「甲」到「」";
        QTest::newRow("percent not a marker") << "100% 与 %1%" << QStringList{"50"} << "100% 与 50%";
        QTest::newRow("marker at the end") << "进度 %" << QStringList{} << "进度 %";
    }

    void fillPutsEachValueInItsPlace()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, values);
        QFETCH(QString, expected);
        QCOMPARE(TextFormatter().fill(pattern, values), expected);
    }
};

QTEST_GUILESS_MAIN(TextFormatterTest)
#include "tst_textformatter.moc"

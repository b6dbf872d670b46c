/*
 * Tests the language manager and the text filling that goes with it. The shared manager removes a
 * stored language choice when it is first created. An override table installed together with a
 * language code then takes over lookups through localized(), the descriptions of transport errors,
 * and QCoreApplication::translate. fillTemplate replaces printf-style placeholders in order.
 * TableTranslator stands in for a compiled table, and cleanup removes the override after each slot
 * so that no table on the stack stays installed.
 */
#include "scopedsettings.h"

#include "transport/transporterror.h"
#include "common/languagemanager.h"
#include "common/texttemplate.h"

#include <QCoreApplication>
#include <QHash>
#include <QSettings>
#include <QTest>
#include <QTranslator>

// A translation table in memory, as a compiled table would answer: only the keys it holds, and
// only under the product's context.
class TableTranslator : public QTranslator
{
public:
    // The table is moved in and then only read by translate.
    explicit TableTranslator(QHash<QString, QString> table) : m_table(std::move(table)) { }
    // Reports itself as non-empty whatever the table holds.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* = nullptr, int = -1) const override
    {
        // A lookup under any context other than tableContext returns an empty string, which Qt
        // treats as no translation, so the source text comes back.
        if (qstrcmp(context, tableContext) != 0)
            return {};
        // A missing key also gives an empty QString, which counts as untranslated.
        return m_table.value(QString::fromUtf8(sourceText));
    }

private:
    QHash<QString, QString> m_table;
};

class LanguageManagerTest : public QObject
{
    Q_OBJECT

private slots:
    // The choice is written and synced before shared() is first called, so the checks below show
    // that the first creation removes it. This holds only if nothing earlier in the process has
    // called shared().
    void initTestCase()
    {
        // A choice stored by an earlier run must be gone once the manager exists.
        QSettings().setValue(QString::fromLatin1(LanguageManager::selectedLanguageKey), QStringLiteral("en"));
        QSettings().sync();
        LanguageManager::shared();
        QVERIFY(!QSettings().contains(QString::fromLatin1(LanguageManager::selectedLanguageKey)));
        QCOMPARE(LanguageManager::shared().current(), QString());
        QCOMPARE(LanguageManager::overrideTable(), nullptr);
    }

    // Each table is a local of its slot, so the pointer to it is cleared before the table goes
    // away.
    void cleanup() { LanguageManager::shared().setOverrideTable(nullptr); }

    void untranslatedTextComesBackUnchanged()
    {
        const QString text = QStringLiteral("连接手机失败（无响应）");
        QCOMPARE(localized(text), text);
        TableTranslator table({{QStringLiteral("别的"), QStringLiteral("other")}});
        LanguageManager::shared().setOverrideTable(&table, QStringLiteral("en"));
        // The table holds only "别的", so the text comes back unchanged even with an override
        // installed. current() still reports the code that was passed in.
        QCOMPARE(localized(text), text);
        QCOMPARE(LanguageManager::shared().current(), QStringLiteral("en"));
    }

    void translatedTemplateIsFilledAfterLookup()
    {
        TableTranslator table({{QStringLiteral("%@失败（HTTP %ld）"), QStringLiteral("%@ failed (HTTP %ld)")},
                               {QStringLiteral("删除"), QStringLiteral("Delete")}});
        LanguageManager::shared().setOverrideTable(&table, QStringLiteral("en"));
        // The template is looked up before it is filled, and the operation name is looked up
        // separately: 删除 becomes Delete, then fills %@, and 204 fills %ld.
        QCOMPARE(remoteOperationError(QStringLiteral("删除"), 204).description(),
                 QStringLiteral("Delete failed (HTTP 204)"));
    }

    void fixedErrorTextFollowsTheTableAtOnce()
    {
        const TransportError madeEarlier = TransportError::deviceNotConnected();
        QCOMPARE(madeEarlier.description(), QStringLiteral("未检测到已连接的手机"));
        TableTranslator table({{QStringLiteral("未检测到已连接的手机"), QStringLiteral("No phone connected")}});
        LanguageManager::shared().setOverrideTable(&table, QStringLiteral("en"));
        // The error was made before the table was installed, yet it already shows the new text, so
        // description() looks the text up each time it is read.
        QCOMPARE(madeEarlier.description(), QStringLiteral("No phone connected"));
    }

    // The views look their texts up through Qt, each under its own file name.
    void qtLookupsGoThroughTheSameTable()
    {
        TableTranslator table({{QStringLiteral("传输任务"), QStringLiteral("Transfers")}});
        LanguageManager::shared().setOverrideTable(&table, QStringLiteral("en"));
        // TableTranslator answers only under tableContext, so this expects a Qt lookup from the
        // TaskPanel context to reach the table under that context.
        QCOMPARE(QCoreApplication::translate("TaskPanel", "传输任务"), QStringLiteral("Transfers"));
        LanguageManager::shared().setOverrideTable(nullptr);
        // Once the override is cleared, the source text comes back.
        QCOMPARE(QCoreApplication::translate("TaskPanel", "传输任务"), QStringLiteral("传输任务"));
    }

    // %@ takes a value as text, %ld and %lld take integers, %02x gives two-digit zero-padded hex
    // (10 becomes 0a), %% gives a literal percent sign, and a placeholder with no argument is
    // dropped. qint64(1) << 40 is 1099511627776.
    void templatesFillInOrder_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text and integer") << QStringLiteral("%@失败（HTTP %ld）") << QVariantList{"复制", 500}
                                          << QStringLiteral("复制失败（HTTP 500）");
        QTest::newRow("long long") << QStringLiteral("已收 %lld / %lld") << QVariantList{qint64(1) << 40, 3}
                                   << QStringLiteral("已收 1099511627776 / 3");
        QTest::newRow("hex byte") << QStringLiteral("0x%02x") << QVariantList{10} << QStringLiteral("0x0a");
        QTest::newRow("percent") << QStringLiteral("%d%%") << QVariantList{46} << QStringLiteral("46%");
        QTest::newRow("missing argument") << QStringLiteral("a%@b") << QVariantList{} << QStringLiteral("ab");
    }

    void templatesFillInOrder()
    {
        QFETCH(QString, templ);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, expected);
        QString out;
        // fillTemplate takes a braced list, so the row's arguments are passed by count. No row has
        // more than two, and the default case passes only the first two.
        switch (arguments.size()) {
        case 0:
            out = fillTemplate(templ, {});
            break;
        case 1:
            out = fillTemplate(templ, {arguments[0]});
            break;
        default:
            out = fillTemplate(templ, {arguments[0], arguments[1]});
            break;
        }
        QCOMPARE(out, expected);
    }

private:
    // Built before any slot runs and destroyed together with the test object.
    ScopedSettings m_settings;
};

// Runs every slot under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(LanguageManagerTest)
#include "tst_languagemanager.moc"

// Every symbol the window names is drawn by the icon theme the application ships with, and a
// tint paints the symbol's shape in that colour.
#include "ui/symbolimageprovider.h"

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

namespace {

// Symbol names as the sources write them: dotted literals in the views and the view model's
// file kinds, and the single-word ones given to a symbol property.
QSet<QString> namedSymbols()
{
    // Matches a quoted lowercase word followed by one or more dot-separated parts of lowercase
    // letters or digits, so "doc.fill" matches and "wifi" does not.
    const QRegularExpression dotted(QStringLiteral(R"re("([a-z]+(?:\.[a-z0-9]+)+)")re"));
    // Matches a single quoted lowercase word after name:, symbol:, icon: or systemImage:, with any
    // spaces after the colon; for example, icon: "wifi".
    const QRegularExpression word(QStringLiteral(R"re((?:name|symbol|icon|systemImage): *"([a-z]+)")re"));
    // The C++ form: a dotted name inside QStringLiteral, so other quoted strings in C++ sources
    // are not taken as symbols.
    const QRegularExpression literal(QStringLiteral(R"re(QStringLiteral\("([a-z]+(?:\.[a-z0-9]+)+)"\))re"));
    QSet<QString> names;
    for (const char* folder : {"src/ui/qml", "src/app", "src/transfers"}) {
        // ZORVANE_SOURCE_DIR is a string macro set at build time; literal concatenation joins it
        // with "/".
        QDirIterator it(QStringLiteral(ZORVANE_SOURCE_DIR "/") + QLatin1String(folder),
                        {QStringLiteral("*.qml"), QStringLiteral("*.cpp")}, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            const QString text = QString::fromUtf8(file.readAll());
            const bool view = path.endsWith(QLatin1String(".qml"));
            // QML files are searched with both the dotted and the single-word patterns; .cpp files
            // only with the QStringLiteral one.
            for (const QRegularExpression& pattern : view ? QList{dotted, word} : QList{literal}) {
                for (const auto& match : pattern.globalMatch(text))
                    names << match.captured(1);
            }
        }
    }
    return names;
}

int opaquePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

} // namespace

class SymbolsTest : public QObject
{
    Q_OBJECT

private slots:
    void everySymbolTheWindowNamesIsDrawn()
    {
        SymbolImageProvider provider;
        const QStringList known = SymbolImageProvider::symbolNames();
        const QSet<QString> named = namedSymbols();
        // Guards the scan itself: if it found no files, the set would be empty and the next loop
        // would pass with nothing checked.
        QVERIFY(named.contains("wifi") && named.contains("doc.fill"));
        for (const QString& name : named)
            QVERIFY2(known.contains(name), qPrintable(name + " has no entry in the symbol table"));
        // Every table entry is drawn at 16 by 16 and must leave at least one non-transparent
        // pixel.
        for (const QString& name : known) {
            QSize size;
            const QImage image = provider.requestPixmap(name, &size, QSize(16, 16)).toImage();
            QVERIFY2(opaquePixels(image) > 0, qPrintable(name + " draws nothing"));
        }
        // An unknown name draws nothing rather than failing.
        QCOMPARE(opaquePixels(provider.requestPixmap("no.such.symbol", nullptr, QSize(16, 16)).toImage()), 0);
    }

    void aTintPaintsTheShape()
    {
        SymbolImageProvider provider;
        const QImage plain = provider.requestPixmap("checkmark.circle.fill", nullptr, QSize(24, 24)).toImage();
        // The tint is written after the name as a query, as six hex digits without "#".
        const QImage green =
            provider.requestPixmap("checkmark.circle.fill?tint=2fb344", nullptr, QSize(24, 24)).toImage();
        QVERIFY(opaquePixels(plain) > 0);
        // An equal count of non-transparent pixels means the tint changed the colour and left the
        // shape as it was.
        QCOMPARE(opaquePixels(green), opaquePixels(plain));
        for (int y = 0; y < green.height(); ++y) {
            for (int x = 0; x < green.width(); ++x) {
                const QRgb pixel = green.pixel(x, y);
                // Only fully opaque pixels are compared, so partly transparent edge pixels are
                // left out.
                if (qAlpha(pixel) == 255)
                    QCOMPARE(QColor(pixel).name(), QStringLiteral("#2fb344"));
            }
        }
    }
};

// Pixmaps need a GUI application, hence QTEST_MAIN rather than the GUI-less form.
QTEST_MAIN(SymbolsTest)
#include "tst_symbols.moc"

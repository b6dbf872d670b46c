#include "application.h"

#include "enginetypes.h"
#include "symbolimageprovider.h"

#include "app/macviewmodel.h"

#include <QCoreApplication>
#include <QCoroQml>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlEngine>
#include <QTranslator>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(ZorvanePlugin)

namespace Application {

void registerViewTypes(MacViewModel& viewModel)
{
    // The other types of the module register themselves; the preferences are made with each
    // window's engine, so a window opened again reads what was chosen last.
    ViewModelForeign::instance = &viewModel;
    // The view model's calls hand their running coroutines to QML as tasks to chain on.
    QCoro::Qml::registerTypes();
}

// Qt's own words in the window (a file dialog's buttons, a text field's menu) in Chinese like
// the rest, when the system has Qt's translations.
void useChineseForQtsOwnTexts()
{
    static QTranslator* qtTexts = nullptr;
    if (qtTexts || !QCoreApplication::instance())
        return;
    qtTexts = new QTranslator(QCoreApplication::instance());
    if (qtTexts->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
}

bool loadMainWindow(QQmlApplicationEngine& engine, MacViewModel& viewModel)
{
    useChineseForQtsOwnTexts();
    registerViewTypes(viewModel);
    // The views import their module by name, for its C++ types; it lies in the resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider);
    engine.load(QUrl(QStringLiteral("qrc:/Zorvane/Main.qml")));
    return !engine.rootObjects().isEmpty();
}

} // namespace Application

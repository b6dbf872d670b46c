/*
 * Starts a phone process with a name, a system version, a folder and a file in its root, and makes
 * a local temporary folder holding one file. It then loads the main window on a view model and
 * checks the window's sizes and texts, first before connecting and then after opening the local
 * folder and connecting by the phone's address. A message handler installed before loading
 * collects warning, critical and fatal messages into a list. That list must be empty at the end,
 * once the previous handler is back. Texts are gathered from every item under the window's content
 * item, visible or not.
 */
#include "phoneprocess.h"
#include "scopedsettings.h"
#include "taskrunner.h"

#include "app/macviewmodel.h"
#include "transport/phoneaddress.h"
#include "ui/application.h"
#include "common/languagemanager.h"

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Filled by recordWarnings while it is the installed handler; it is a global because a
// QtMessageHandler is a plain function pointer with nowhere to keep state.
QStringList g_qmlWarnings;

void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Debug and info messages are dropped; anything else is kept with the source file in front, or
    // only a space when the context carries no file.
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_qmlWarnings << QString::fromUtf8(context.file ? context.file : "") + QLatin1Char(' ') + message;
}

// Every non-empty text the window's items show, visible or not.
QStringList shownTexts(QQuickItem* item)
{
    QStringList texts;
    // An item with no "text" property gives an invalid QVariant and adds nothing; children are
    // walked depth first, so a parent's text comes before its children's.
    const QVariant text = item->property("text");
    if (text.isValid() && !text.toString().isEmpty())
        texts << text.toString();
    for (QQuickItem* child : item->childItems())
        texts << shownTexts(child);
    return texts;
}

} // namespace

// The window as the app opens it: it loads without a QML warning, keeps its minimum size, and
// shows the view model's state in Chinese, before and after a phone is connected.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void windowShowsThePanesAndThePhone()
    {
        PhoneProcess phone;
        QVERIFY2(phone.start({"--name", "演示手机", "--system-version", "iOS 17.5"}), qPrintable(phone.errorText()));
        QDir().mkpath(phone.root() + "/照片");
        QFile(phone.root() + "/说明.txt").open(QIODevice::WriteOnly);
        QTemporaryDir local;
        QFile(local.filePath("笔记.txt")).open(QIODevice::WriteOnly);

        // Installed before the engine exists so that warnings raised while the QML loads are
        // caught; the old handler is kept to be put back later.
        const QtMessageHandler previous = qInstallMessageHandler(recordWarnings);
        // Called only for its side effect; the returned object is not used.
        LanguageManager::shared();
        MacViewModel viewModel;
        QQmlApplicationEngine engine;
        QVERIFY(Application::loadMainWindow(engine, viewModel));
        // first() relies on loadMainWindow having succeeded with at least one root object; the
        // cast gives null when the root is not a window, which the next check catches.
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->minimumWidth() >= 980 && window->minimumHeight() >= 600);
        QVERIFY(window->width() >= window->minimumWidth() && window->height() >= window->minimumHeight());

        // Before connecting: the pane titles, the buttons, the task header and the status text for
        // no phone.
        QStringList texts = shownTexts(window->contentItem());
        for (const char* expected :
             {"PC 本地", "文件舱", "推送", "拉取", "传输任务", "选择文件夹", "未连接 iPhone / Android"})
            QVERIFY2(texts.contains(QString::fromUtf8(expected)), expected);

        viewModel.openLocalDirectory(local.path());
        const PhoneAddress address{phone.host(), phone.port()};
        QVERIFY(runTask(viewModel.connectByAddress(address.host, address.port, std::nullopt)));
        QTest::qWait(100); // the list views create their rows
        texts = shownTexts(window->contentItem());
        // After connecting: the phone's name, the folder and file in its root, and the file in the
        // local folder.
        for (const char* expected : {"演示手机", "照片", "说明.txt", "笔记.txt"})
            QVERIFY2(texts.contains(QString::fromUtf8(expected)), expected);

        // Putting the old handler back ends the recording, so the list holds only messages from
        // setup, loading and connecting.
        qInstallMessageHandler(previous);
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join('\n')));
    }

private:
    ScopedSettings m_settings;
};

// QTEST_MAIN sets up a GUI application, which a shown window needs; the crumb tests below use the
// GUI-less form.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"

/*
 * Shared helpers that let the window tests open the main window and act on it as a user would.
 * OpenWindow loads and shows the window on its own engine and view model, and most other helpers
 * take it or its window. shownItem and visibleTexts search only visible items. The click,
 * entry-click, typing and drag helpers send synthetic input at points mapped into scene
 * coordinates. The menu helpers read entries through a menu's count property and itemAt method,
 * skipping hidden ones. openMenu clicks a button, then waits for the menu's opened property before
 * reading.
 */
#include "windowdriver.h"

#include "common/languagemanager.h"
#include "ui/application.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

namespace windowdriver {

void writeFile(const QString& path, qint64 size)
{
    // Parent folders are made first, so nested paths such as 相册/子/二.jpg can be written in one
    // call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Used by the picture tool too, outside any test: a failure is said, not verified.
    QFile file(path);
    // The file is filled with size bytes of 'f'; a short write counts as a failure, just as a
    // failed open does.
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(size, 'f')) != size)
        qWarning("cannot write %s", qPrintable(path));
}

bool OpenWindow::open(QSize size)
{
    LanguageManager::shared();
    if (!Application::loadMainWindow(engine, viewModel))
        return false;
    // Relies on a successful load leaving at least one root object; a root that is not a window
    // makes open return false.
    window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        return false;
    // An invalid size leaves the window at the size the QML gives it.
    if (size.isValid())
        window->resize(size);
    window->show();
    return QTest::qWaitForWindowExposed(window);
}

QQuickItem* shownItem(QQuickItem* item, const QString& name)
{
    // A hidden item hides its whole subtree: neither it nor any item below it is returned. Among
    // visible items, the first match in depth-first order is returned.
    if (!item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = shownItem(child, name))
            return found;
    }
    return nullptr;
}

QStringList visibleTexts(QQuickItem* item)
{
    QStringList texts;
    // A hidden item adds nothing and its children are not visited, unlike the walk in the
    // main-window test, which reads hidden items too.
    if (!item->isVisible())
        return texts;
    const QVariant text = item->property("text");
    if (text.isValid() && !text.toString().isEmpty())
        texts << text.toString();
    for (QQuickItem* child : item->childItems())
        texts << visibleTexts(child);
    return texts;
}

void type(QQuickWindow* window, const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

void click(QQuickWindow* window, QQuickItem* item)
{
    QPointF where = item->mapToScene(QPointF());
    // Waits up to 40 steps of 25 ms, one second in all, until two readings of the item's top-left
    // corner agree, so an item still moving is not missed by the click.
    for (int i = 0; i < 40; ++i) {
        QTest::qWait(25);
        const QPointF now = item->mapToScene(QPointF());
        if (now == where)
            break;
        where = now;
    }
    QTest::mouseClick(window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

QList<QPair<QString, bool>> menuLines(QObject* menu)
{
    QList<QPair<QString, bool>> lines;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem* item = nullptr;
        // Called through the meta-object system; if the call fails, item stays null and the entry
        // is skipped.
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
        // What the menu does not show (an entry for another state) is not read.
        const QString text = item && item->isVisible() ? item->property("text").toString() : QString();
        if (!text.isEmpty())
            lines << qMakePair(text, item->isEnabled());
    }
    return lines;
}

QStringList texts(const QList<QPair<QString, bool>>& lines)
{
    QStringList all;
    for (const auto& line : lines)
        all << line.first;
    return all;
}

QQuickItem* menuEntry(QObject* menu, const QString& text)
{
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
        // The first visible entry whose text matches exactly is returned; null when none does.
        if (item && item->isVisible() && item->property("text").toString() == text)
            return item;
    }
    return nullptr;
}

QQuickItem* entryNamed(OpenWindow& w, const char* listName, const QString& name)
{
    QQuickItem* list = shownItem(w.window->contentItem(), QString::fromLatin1(listName));
    if (!list)
        return nullptr;
    // Held in a std::function so the lambda can call itself. An item counts as a row only if it
    // has the name and also valid entryId and selected properties, so a plain label with the same
    // text is passed over.
    const std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
        if (item->isVisible() && item->property("name").toString() == name && item->property("entryId").isValid()
            && item->property("selected").isValid())
            return item;
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = find(child))
                return found;
        }
        return nullptr;
    };
    return find(list);
}

void clickEntry(OpenWindow& w, QQuickItem* entry, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // Clicks 30 pixels in from the left edge at mid-height, not at the centre.
    const QPoint where = entry->mapToScene(QPointF(30, entry->height() / 2)).toPoint();
    QTest::mouseClick(w.window, button, modifiers, where);
    // Two clicks within the double-click interval would count as a double click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20);
}

bool dragOnto(OpenWindow& w, QQuickItem* target, QMimeData& data, bool drop, const std::function<void()>& whileThere)
{
    // The drag events are sent straight to the window, without a real drag. The move lands 3
    // pixels past the enter point, and whileThere runs while the drag hovers over the target.
    const QPoint where = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(where, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.window, &enter);
    QDragMoveEvent move(where + QPoint(3, 3), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.window, &move);
    if (whileThere)
        whileThere();
    // Without a drop, a leave event ends the drag and the result is false, whatever the target
    // did.
    if (!drop) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(w.window, &leave);
        return false;
    }
    QDropEvent dropped(where + QPoint(3, 3), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.window, &dropped);
    // The result is whether the window accepted the drop event.
    return dropped.isAccepted();
}

QList<QPair<QString, bool>> openMenu(OpenWindow& w, const char* buttonName, const char* menuName)
{
    QObject* menu = named<QObject>(w.root(), menuName);
    click(w.window, named(w.root(), buttonName));
    // Polls every 20 ms for up to 5 seconds; the lines are read even if the menu never opened.
    QDeadlineTimer deadline(5000);
    while (!menu->property("opened").toBool() && !deadline.hasExpired())
        QTest::qWait(20);
    return menuLines(menu);
}

} // namespace windowdriver

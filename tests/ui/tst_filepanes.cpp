// The file panes used as a user would, against the phone stand-in: crumbs, selection, the phone's
// context menu and cards, keyboard shortcuts, drops, and the remembered view mode.
#include "phoneprocess.h"
#include "scopedsettings.h"
#include "taskrunner.h"
#include "windowdriver.h"

#include "common/bytecountformat.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace windowdriver;

namespace {

QList<QQuickItem*> crumbItems(QObject* root, const char* barName)
{
    QList<QQuickItem*> crumbs;
    // The walker is a std::function rather than an auto lambda because it calls itself, and a
    // lambda cannot name itself; the [&] capture lets the body reach walk once it is declared. The
    // search is depth-first and pre-order, so crumbs come back in item-tree order.
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == QLatin1String("crumb"))
            crumbs << item;
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    // Only the subtree under the item named barName is searched, so crumbs of the other pane's bar
    // are never mixed in.
    walk(named(root, barName));
    return crumbs;
}

// Reads each crumb's "text" property in the order crumbItems returns them, so a test can compare a
// whole breadcrumb bar against one expected list.
QStringList crumbTitles(QObject* root, const char* barName)
{
    QStringList titles;
    for (QQuickItem* crumb : crumbItems(root, barName))
        titles << crumb->property("text").toString();
    return titles;
}

QStringList phoneEntries(const PhoneProcess& phone, const QString& folder = {})
{
    QStringList names = QDir(phone.root() + folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Sorting makes comparisons independent of directory order. QString sorts by UTF-16 code unit,
    // so digits come before Latin letters and those before these CJK names. That is why expected
    // lists read {"2024", "b.txt"} and {"文档", "照片"}.
    names.sort();
    return names;
}

} // namespace

// Qt Test runs each private slot as one test function, calling init before each of them.
class FilePanesTest : public QObject
{
    Q_OBJECT

private:
    ScopedSettings m_settings;

    // A phone holding the folders 照片 (with 2024 inside) and 文档, and the files a.txt (1,500
    // bytes), b.txt and c.txt; the window connected to it.
    struct Connected
    {
        // Members are destroyed in reverse order of declaration, so the window w goes away before
        // the phone process it is connected to.
        PhoneProcess phone;
        OpenWindow w;
    };

    // Starts the phone and seeds its folder before the window connects, so the first listing
    // already holds these entries. Files written after that need a fresh listing to show up, as
    // the F5 test shows. Returns nullptr on any failure, so every caller begins with QVERIFY(c).
    std::unique_ptr<Connected> connected()
    {
        auto c = std::make_unique<Connected>();
        if (!c->phone.start()) {
            // The caller's QVERIFY only reports a null pointer, so the phone's own error text is
            // logged here to explain why.
            qWarning() << c->phone.errorText();
            return nullptr;
        }
        // mkpath creates the missing parents, so this one call makes both 照片 and 照片/2024.
        QDir(c->phone.root()).mkpath("照片/2024");
        QDir(c->phone.root()).mkpath("文档");
        writeFile(c->phone.root() + "/a.txt", 1500);
        writeFile(c->phone.root() + "/b.txt", 10);
        writeFile(c->phone.root() + "/c.txt", 10);
        // The || short-circuits, so no connection is tried when the window fails to open. runTask
        // waits on the connect call's result.
        if (!c->w.open() || !runTask(c->w.viewModel.connectByAddress(c->phone.host(), c->phone.port(), std::nullopt)))
            return nullptr;
        return c;
    }

    // Polls every 20 ms for up to 5 seconds. QTest::qWait keeps the event loop running, so the
    // list can load meanwhile. Returns null if the row never appears, which lets callers test for
    // absence too.
    static QQuickItem* remoteEntry(Connected& c, const QString& name)
    {
        QQuickItem* entry = nullptr;
        QDeadlineTimer deadline(5000);
        while (!(entry = entryNamed(c.w, "remoteFileList", name)) && !deadline.hasExpired())
            QTest::qWait(20);
        return entry;
    }

    // QVERIFY2 inside a helper returns only from the helper, so the calling test goes on after a
    // failure. The failure is still recorded and names the missing entry.
    static void waitForRemote(Connected& c, const QStringList& names)
    {
        for (const QString& name : names)
            QVERIFY2(remoteEntry(c, name), qPrintable(name));
    }

private slots:
    // Clears the stored settings before every test, so the view mode saved by
    // theViewModeIsRememberedForBothPanes cannot leak into the others.
    void init() { QSettings().clear(); }

    void computerCrumbsShortenTheFolder()
    {
        QTemporaryDir top;
        const QString deep = top.path() + "/a/b/c";
        QDir().mkpath(deep);
        OpenWindow w;
        QVERIFY(w.open());
        w.viewModel.openLocalDirectory(deep);
        // The temporary folder's path has many levels, but the bar shows only an ellipsis crumb
        // followed by a, b and c.
        QTRY_COMPARE(crumbTitles(w.root(), "localPathBar"), (QStringList{"…", "a", "b", "c"}));
        // A crumb goes to its folder; the ellipsis goes nowhere.
        click(w.window, shownItem(named(w.root(), "localPathBar"), "crumb"));
        // Compared at once, without QTRY: the folder must still be the deep one after the ellipsis
        // is clicked.
        QCOMPARE(w.viewModel.localDirectoryText(), deep);
        QQuickItem* toA = nullptr;
        // The crumb is found by its text, because position is not reliable when the ellipsis leads
        // the list.
        for (QQuickItem* crumb : crumbItems(w.root(), "localPathBar")) {
            if (crumb->property("text").toString() == "a")
                toA = crumb;
        }
        QVERIFY(toA);
        click(w.window, toA);
        // QTRY because the move to the clicked level may land only after events are processed.
        QTRY_COMPARE(w.viewModel.localDirectoryText(), top.path() + "/a");
    }

    // The title bar's folder button opens the picker (in Chinese, where the folder is); the
    // folder picked is opened.
    void theFolderPickerOpensThePickedFolder()
    {
        QTemporaryDir first;
        QTemporaryDir picked;
        writeFile(picked.filePath("选中的.txt"), 1);
        OpenWindow w;
        QVERIFY(w.open());
        w.viewModel.openLocalDirectory(first.path());
        QObject* picker = named<QObject>(w.root(), "folderPicker");
        QVERIFY(picker);
        click(w.window, named(w.root(), "chooseFolderButton"));
        QTRY_VERIFY(picker->property("visible").toBool());
        // The picker must start in the folder already open on the left, given as a file URL.
        QCOMPARE(picker->property("currentFolder").toUrl(), QUrl::fromLocalFile(first.path()));
        // The test sets selectedFolder and calls accept itself rather than driving the picker's
        // own controls, so only the window's reaction to an accepted folder is tested.
        picker->setProperty("selectedFolder", QUrl::fromLocalFile(picked.path()));
        QMetaObject::invokeMethod(picker, "accept");
        QTRY_COMPARE(w.viewModel.localDirectoryText(), picked.path());
        // Finding the file from the picked folder proves the local list was reloaded, not just the
        // path text changed.
        QVERIFY(entryNamed(w, "localFileList", "选中的.txt"));
    }

    void phoneCrumbsShowEveryLevel()
    {
        auto c = connected();
        QVERIFY(c);
        // At the phone's root the bar holds only its root crumb, and the back button is hidden.
        QCOMPARE(crumbTitles(c->w.root(), "remotePathBar"), QStringList{"文件舱"});
        QVERIFY(!named(c->w.root(), "remoteBackButton")->isVisible());
        waitForRemote(*c, {"照片"});
        // openRemoteEntry takes folder paths with a trailing slash, while remotePath reports them
        // without one.
        c->w.viewModel.openRemoteEntry("/照片/");
        QTRY_COMPARE(c->w.viewModel.remotePath(), QStringLiteral("/照片"));
        waitForRemote(*c, {"2024"});
        c->w.viewModel.openRemoteEntry("/照片/2024/");
        QTRY_COMPARE(crumbTitles(c->w.root(), "remotePathBar"), (QStringList{"文件舱", "照片", "2024"}));
        QVERIFY(named(c->w.root(), "remoteBackButton")->isVisible());
        // The first shown crumb is the root crumb here, since the phone bar shows every level with
        // no ellipsis, so clicking it returns to "/".
        click(c->w.window, shownItem(named(c->w.root(), "remotePathBar"), "crumb"));
        QTRY_COMPARE(c->w.viewModel.remotePath(), QStringLiteral("/"));
    }

    // Plain clicks toggle entries in and out of the selection. Only files add to the size line, so
    // with 照片 and a.txt selected the total is 1500, from a.txt alone.
    void clicksSelectAndTheBarSumsTheSizes()
    {
        auto c = connected();
        QVERIFY(c);
        waitForRemote(*c, {"照片", "a.txt", "b.txt"});
        QObject* pane = named<QObject>(c->w.root(), "phonePane");
        auto* count = named(pane, "selectionCount");
        clickEntry(c->w, remoteEntry(*c, "照片"));
        clickEntry(c->w, remoteEntry(*c, "a.txt"));
        QTRY_COMPARE(count->property("text").toString(), QStringLiteral("已选 2 项"));
        QCOMPARE(named(pane, "selectionSize")->property("text").toString(), formatByteCount(1500));
        QVERIFY(named(pane, "selectionSize")->isVisible());
        QVERIFY(remoteEntry(*c, "a.txt")->property("selected").toBool());
        // A second click deselects; a folder alone has no size line.
        clickEntry(c->w, remoteEntry(*c, "a.txt"));
        QTRY_COMPARE(count->property("text").toString(), QStringLiteral("已选 1 项"));
        QVERIFY(!named(pane, "selectionSize")->isVisible());
        // Shift+click adds the range from the entry clicked last (a.txt) to this one.
        clickEntry(c->w, remoteEntry(*c, "c.txt"), Qt::LeftButton, Qt::ShiftModifier);
        QTRY_COMPARE(c->w.viewModel.selectedRemote(), (QStringList{"/照片/", "/a.txt", "/b.txt", "/c.txt"}));
    }

    void withoutAPhoneThePaneSaysSo()
    {
        OpenWindow w;
        QVERIFY(w.open());
        // With no phone, actions that need one are disabled and the phone list is not shown at
        // all.
        QVERIFY(!named(w.root(), "newFolderButton")->isEnabled());
        QVERIFY(!named(w.root(), "remoteRefreshButton")->isEnabled());
        QVERIFY(visibleTexts(named(w.root(), "phonePane")).contains("未连接手机"));
        QVERIFY(!shownItem(w.window->contentItem(), "remoteFileList"));
        // A file dropped on it is refused and nothing is queued.
        QTemporaryDir local;
        writeFile(local.filePath("x.bin"), 10);
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(local.filePath("x.bin"))});
        // dragOnto reports whether the drop was accepted. Here it must be refused, and the task
        // count confirms nothing was queued.
        QVERIFY(!dragOnto(w, named(w.root(), "phonePane"), files, true));
        QCOMPARE(w.viewModel.tasks()->count(), 0);
    }

    void theContextMenuFitsTheEntry()
    {
        auto c = connected();
        QVERIFY(c);
        waitForRemote(*c, {"照片", "a.txt"});
        QObject* menu = named<QObject>(c->w.root(), "entryMenu");
        // A plain poll rather than QTRY, because QTRY's failure path uses a bare return. That
        // cannot compile inside menuFor, which returns a QStringList.
        const auto waitFor = [](const std::function<bool()>& condition) {
            QDeadlineTimer deadline(5000);
            while (!condition() && !deadline.hasExpired())
                QTest::qWait(20);
        };
        // Right-clicks the entry, reads the menu's lines once it is open, then closes it and waits
        // until it is hidden. Each call therefore starts from a closed menu.
        const auto menuFor = [&](const QString& name) -> QStringList {
            clickEntry(c->w, remoteEntry(*c, name), Qt::RightButton);
            waitFor([&] { return menu->property("opened").toBool(); });
            const QStringList entries = texts(menuLines(menu));
            QMetaObject::invokeMethod(menu, "close");
            waitFor([&] { return !menu->property("visible").toBool(); });
            return entries;
        };
        // A file's menu lacks the open and sync entries that a folder's menu has.
        QCOMPARE(menuFor("a.txt"), (QStringList{"拉取", "重命名", "剪切", "复制", "删除", "新建文件夹"}));
        QCOMPARE(menuFor("照片"),
                 (QStringList{"打开", "拉取", "同步到电脑", "重命名", "剪切", "复制", "删除", "新建文件夹"}));
        // A pull and a sync need a folder open on the left to go into: the menu's entries and
        // the pull button wait for one.
        clickEntry(c->w, remoteEntry(*c, "照片"), Qt::RightButton);
        QTRY_VERIFY(menu->property("opened").toBool());
        QVERIFY(menuEntry(menu, "同步到电脑") && !menuEntry(menu, "同步到电脑")->isEnabled());
        QVERIFY(menuEntry(menu, "拉取") && !menuEntry(menu, "拉取")->isEnabled());
        QMetaObject::invokeMethod(menu, "close");
        QTRY_VERIFY(!menu->property("visible").toBool());
        // The phone pane's action button is the pull button. It stays disabled with b.txt selected
        // until a folder is opened on the left.
        QQuickItem* pull = named(named(c->w.root(), "phonePane"), "paneActionButton");
        clickEntry(c->w, remoteEntry(*c, "b.txt"));
        QTRY_COMPARE(c->w.viewModel.selectedRemote(), QStringList{"/b.txt"});
        QVERIFY(!pull->isEnabled());
        QTemporaryDir local;
        c->w.viewModel.openLocalDirectory(local.path());
        QTRY_VERIFY(pull->isEnabled());
        // From the menu, the entry under the pointer is pulled.
        clickEntry(c->w, remoteEntry(*c, "a.txt"), Qt::RightButton);
        QTRY_VERIFY(menu->property("opened").toBool());
        click(c->w.window, menuEntry(menu, "拉取"));
        // A 10-second timeout, longer than QTRY's default, leaves room for the transfer. The
        // 1500-byte size proves a.txt itself arrived.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(local.filePath("a.txt")).size(), 1500, 10000);
        // Copy from the menu acts on the entry under the pointer; a folder then offers to paste.
        clickEntry(c->w, remoteEntry(*c, "a.txt"), Qt::RightButton);
        QTRY_VERIFY(menu->property("opened").toBool());
        click(c->w.window, menuEntry(menu, "复制"));
        // Copying from the menu makes a.txt the whole selection and fills the paste buffer.
        QTRY_VERIFY(c->w.viewModel.canPasteRemote());
        QCOMPARE(c->w.viewModel.selectedRemote(), QStringList{"/a.txt"});
        // With something to paste, a folder's menu gains a paste entry between copy and delete,
        // and the paste button appears.
        QCOMPARE(menuFor("照片"), (QStringList{"打开", "拉取", "同步到电脑", "重命名", "剪切", "复制", "粘贴到此处",
                                               "删除", "新建文件夹"}));
        QVERIFY(named(c->w.root(), "pasteButton")->isVisible());
    }

    void deletingThreeAsksFirst()
    {
        auto c = connected();
        QVERIFY(c);
        waitForRemote(*c, {"a.txt", "b.txt", "c.txt"});
        // Three plain clicks select all three files, since clicks add to the selection.
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            clickEntry(c->w, remoteEntry(*c, name));
        QTest::keyClick(c->w.window, Qt::Key_Delete);
        auto* dialog = named<QObject>(c->w.root(), "deleteDialog");
        // The Delete key opens the confirm card first. The file check on the next lines proves
        // nothing was removed before confirming.
        QTRY_VERIFY(isShown(dialog));
        QCOMPARE(named(dialog, "confirmMessage")->property("text").toString(),
                 QStringLiteral("将删除 3 个条目，且无法恢复。"));
        QVERIFY(phoneEntries(c->phone).contains("a.txt"));
        click(c->w.window, named(dialog, "confirmCardButton"));
        QTRY_VERIFY(!isShown(dialog));
        // After confirming, only the two seeded folders remain on the phone.
        QTRY_COMPARE(phoneEntries(c->phone), (QStringList{"文档", "照片"}));
    }

    void theKeyboardWorksTheLists()
    {
        auto c = connected();
        QVERIFY(c);
        waitForRemote(*c, {"照片", "a.txt"});
        OpenWindow& w = c->w;
        // Ctrl+A selects everything; F2 renames the entry clicked last.
        clickEntry(w, remoteEntry(*c, "a.txt"));
        QTest::keyClick(w.window, Qt::Key_A, Qt::ControlModifier);
        // The root holds two folders and three files, so select-all gives 5.
        QTRY_COMPARE(w.viewModel.selectedRemote().size(), 5);
        // Each click toggles one of the other four off, leaving only a.txt selected for F2.
        clickEntry(w, remoteEntry(*c, "照片"));
        clickEntry(w, remoteEntry(*c, "文档"));
        clickEntry(w, remoteEntry(*c, "b.txt"));
        clickEntry(w, remoteEntry(*c, "c.txt"));
        QTRY_COMPARE(w.viewModel.selectedRemote(), QStringList{"/a.txt"});
        QTest::keyClick(w.window, Qt::Key_F2);
        auto* card = named<QObject>(w.root(), "renameDialog");
        QTRY_VERIFY(isShown(card));
        // The rename card starts with the current name. The field is cleared before typing so the
        // new name replaces it instead of adding to it.
        QCOMPARE(card->property("text").toString(), QStringLiteral("a.txt"));
        named(card, "promptField")->setProperty("text", QString());
        type(w.window, "甲.txt");
        QTest::keyClick(w.window, Qt::Key_Return);
        QTRY_VERIFY(phoneEntries(c->phone).contains("甲.txt"));

        // Ctrl+C here, Ctrl+V in a folder entered with Enter; Backspace comes back; Ctrl+X moves.
        waitForRemote(*c, {"甲.txt"});
        clickEntry(w, remoteEntry(*c, "b.txt"));
        QTest::keyClick(w.window, Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY(w.viewModel.canPasteRemote());
        // Clicking b.txt again deselects it, so 文档 alone is selected when Return opens it.
        clickEntry(w, remoteEntry(*c, "b.txt"));
        clickEntry(w, remoteEntry(*c, "文档"));
        QTest::keyClick(w.window, Qt::Key_Return);
        QTRY_COMPARE(w.viewModel.remotePath(), QStringLiteral("/文档"));
        // Waits until the root's rows are gone, so the next click hits the new folder's list.
        QTRY_VERIFY(!remoteEntry(*c, "照片"));
        // An empty folder shows its notice, so the keys go to the pane's list once it has rows;
        // the paste button does the same as Ctrl+V.
        click(w.window, named(w.root(), "pasteButton"));
        QTRY_COMPARE(phoneEntries(c->phone, "/文档"), QStringList{"b.txt"});
        waitForRemote(*c, {"b.txt"});
        clickEntry(w, remoteEntry(*c, "b.txt"));
        // Backspace goes up one level, from /文档 back to the root.
        QTest::keyClick(w.window, Qt::Key_Backspace);
        QTRY_COMPARE(w.viewModel.remotePath(), QStringLiteral("/"));
        waitForRemote(*c, {"c.txt"});
        clickEntry(w, remoteEntry(*c, "c.txt"));
        // After the cut, c.txt is deselected so that only 照片 is selected when Return opens it.
        QTest::keyClick(w.window, Qt::Key_X, Qt::ControlModifier);
        clickEntry(w, remoteEntry(*c, "c.txt"));
        clickEntry(w, remoteEntry(*c, "照片"));
        QTest::keyClick(w.window, Qt::Key_Return);
        QTRY_COMPARE(w.viewModel.remotePath(), QStringLiteral("/照片"));
        waitForRemote(*c, {"2024"});
        // Selecting 2024 gives the list the keyboard. The paste still lands in the open folder
        // /照片, not in the selected 2024, as the next comparison shows.
        clickEntry(w, remoteEntry(*c, "2024"));
        QTest::keyClick(w.window, Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(phoneEntries(c->phone, "/照片"), (QStringList{"2024", "c.txt"}));
        // The file is gone from the root, so cut-and-paste moved it rather than copying it.
        QVERIFY(!phoneEntries(c->phone).contains("c.txt"));

        // F5 lists again what changed behind the window's back.
        writeFile(c->phone.root() + "/照片/新.txt", 5);
        // Written straight to disk after the listing, so the window cannot show it yet. F5 must
        // list the folder again.
        QVERIFY(!entryNamed(w, "remoteFileList", "新.txt"));
        QTest::keyClick(w.window, Qt::Key_F5);
        QVERIFY(remoteEntry(*c, "新.txt"));
    }

    void theActionButtonsTransferTheSelection()
    {
        auto c = connected();
        QVERIFY(c);
        QTemporaryDir local;
        writeFile(local.filePath("本机.txt"), 700);
        c->w.viewModel.openLocalDirectory(local.path());
        QObject* computerPane = named<QObject>(c->w.root(), "computerPane");
        QObject* phonePane = named<QObject>(c->w.root(), "phonePane");
        QQuickItem* push = named(computerPane, "paneActionButton");
        QQuickItem* pull = named(phonePane, "paneActionButton");
        // With nothing selected in either pane, neither push nor pull is enabled.
        QVERIFY(!push->isEnabled() && !pull->isEnabled());

        QQuickItem* mine = nullptr;
        QTRY_VERIFY((mine = entryNamed(c->w, "localFileList", "本机.txt")));
        clickEntry(c->w, mine);
        QTRY_VERIFY(push->isEnabled());
        click(c->w.window, push);
        QTRY_VERIFY(phoneEntries(c->phone).contains("本机.txt"));

        clickEntry(c->w, remoteEntry(*c, "a.txt"));
        QTRY_VERIFY(pull->isEnabled());
        click(c->w.window, pull);
        QTRY_COMPARE(QFileInfo(local.filePath("a.txt")).size(), 1500);
        // The push and the pull each finish as one task, so the count of finished tasks is 2.
        QTRY_COMPARE(c->w.viewModel.tasks()->finishedCount(), 2);
    }

    // A push or a pull that would replace something asks first, item by item or for the rest at
    // once; what replaces nothing goes without a question, and closing the card sends nothing.
    void existingItemsAreAskedAbout()
    {
        auto c = connected();
        QVERIFY(c);
        OpenWindow& w = c->w;
        QTemporaryDir local;
        // The local folder holds 照片 and a.txt, which clash with the phone's, and 新文件.txt, which
        // does not. Only the two clashes prompt.
        writeFile(local.filePath("照片/新.jpg"), 30);
        writeFile(local.filePath("a.txt"), 20);
        writeFile(local.filePath("新文件.txt"), 5);
        w.viewModel.openLocalDirectory(local.path());
        waitForRemote(*c, {"照片", "a.txt"});
        QTRY_COMPARE(w.viewModel.localItems()->count(), 3);
        QObject* dialog = named<QObject>(w.root(), "existingItemDialog");
        QQuickItem* forAll = named(dialog, "existingForAllBox");
        const QStringList all{local.filePath("照片"), local.filePath("a.txt"), local.filePath("新文件.txt")};

        // Closed: nothing of the action is queued.
        w.viewModel.setSelectedLocal(all);
        w.viewModel.pushSelected();
        QTRY_VERIFY(isShown(dialog));
        // The prompt starts with 照片, the first clash in the selection.
        QCOMPARE(w.viewModel.existingItemPrompt().name, QStringLiteral("照片"));
        QTest::keyClick(w.window, Qt::Key_Escape);
        QTRY_VERIFY(!isShown(dialog));
        QCOMPARE(w.viewModel.tasks()->count(), 0);

        // One by one: the folder kept beside the phone's, the file skipped; the new file goes.
        w.viewModel.setSelectedLocal(all);
        w.viewModel.pushSelected();
        QTRY_VERIFY(isShown(dialog));
        QVERIFY(forAll->isVisible());
        // After 照片 one clash is left (a.txt), so the box offers to apply the same choice to 1 more
        // item. It is hidden on the last clash.
        QCOMPARE(forAll->property("text").toString(), QStringLiteral("对其余 1 项执行相同操作"));
        click(w.window, named(dialog, "existingKeepBothButton"));
        QTRY_COMPARE(w.viewModel.existingItemPrompt().name, QStringLiteral("a.txt"));
        QVERIFY(!forAll->isVisible());
        click(w.window, named(dialog, "existingSkipButton"));
        QTRY_VERIFY(!isShown(dialog));
        // Two tasks: the folder kept as a second copy and the file without a clash. The skipped
        // a.txt queues nothing.
        QCOMPARE(w.viewModel.tasks()->count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(w.viewModel.tasks()->finishedCount(), 2, 15000);
        // The phone keeps its own 1500-byte a.txt, and the pushed folder lands beside the phone's
        // as 照片 (1).
        QCOMPARE(QFileInfo(c->phone.root() + "/a.txt").size(), 1500);
        QCOMPARE(QFileInfo(c->phone.root() + "/照片 (1)/新.jpg").size(), 30);
        QVERIFY(!QFileInfo::exists(c->phone.root() + "/照片/新.jpg"));
        QCOMPARE(QFileInfo(c->phone.root() + "/新文件.txt").size(), 5);

        // Pulled with one answer for both: both replaced.
        writeFile(local.filePath("b.txt"), 1);
        waitForRemote(*c, {"b.txt"});
        w.viewModel.setSelectedRemote({"/a.txt", "/b.txt"});
        w.viewModel.pullSelected();
        QTRY_VERIFY(isShown(dialog));
        QVERIFY(!forAll->property("checked").toBool());
        click(w.window, forAll);
        QTRY_VERIFY(forAll->property("checked").toBool());
        click(w.window, named(dialog, "existingReplaceButton"));
        QTRY_VERIFY(!isShown(dialog));
        // Finished tasks add up over the test: the 2 pushes before plus these 2 pulls give 4.
        QTRY_COMPARE_WITH_TIMEOUT(w.viewModel.tasks()->finishedCount(), 4, 15000);
        QCOMPARE(QFileInfo(local.filePath("a.txt")).size(), 1500);
        QCOMPARE(QFileInfo(local.filePath("b.txt")).size(), 10);
    }

    // Each pane's sync button wants exactly one folder selected and a phone; the phone's also
    // wants a folder open on the left to sync into.
    void theSyncButtonsNeedOneFolderAndAPhone()
    {
        auto c = connected();
        QVERIFY(c);
        QTemporaryDir local;
        writeFile(local.filePath("素材/片段.mov"), 10);
        writeFile(local.filePath("单个.txt"), 10);
        OpenWindow& w = c->w;
        // The secondary button of each pane is its sync button, and the text checks below tell the
        // two apart.
        QQuickItem* toPhone = named(named(w.root(), "computerPane"), "paneSecondaryButton");
        QQuickItem* toComputer = named(named(w.root(), "phonePane"), "paneSecondaryButton");
        QCOMPARE(toPhone->property("text").toString(), QStringLiteral("同步到手机"));
        QCOMPARE(toComputer->property("text").toString(), QStringLiteral("同步到电脑"));

        // The phone's side: nothing open on the left yet.
        waitForRemote(*c, {"照片", "a.txt"});
        clickEntry(w, remoteEntry(*c, "照片"));
        QTRY_COMPARE(w.viewModel.selectedRemote(), QStringList{"/照片/"});
        // 照片 is selected, but no folder is open on the left yet, so the phone's sync stays
        // disabled.
        QVERIFY(!toComputer->isEnabled());
        w.viewModel.openLocalDirectory(local.path());
        QTRY_VERIFY(toComputer->isEnabled());
        clickEntry(w, remoteEntry(*c, "a.txt"));
        // Adding a.txt makes two items selected, which disables the sync.
        QTRY_VERIFY(!toComputer->isEnabled());
        clickEntry(w, remoteEntry(*c, "照片"));
        QTRY_COMPARE(w.viewModel.selectedRemote(), QStringList{"/a.txt"});
        // After 照片 is deselected only a file is left, which cannot be synced.
        QVERIFY(!toComputer->isEnabled());

        // The computer's side.
        QQuickItem* folder = nullptr;
        QTRY_VERIFY((folder = entryNamed(w, "localFileList", "素材")));
        QVERIFY(!toPhone->isEnabled());
        clickEntry(w, folder);
        QTRY_VERIFY(toPhone->isEnabled());
        clickEntry(w, entryNamed(w, "localFileList", "单个.txt"));
        QTRY_COMPARE(w.viewModel.selectedLocal().size(), 2);
        // A folder plus a file is two items, so the computer's sync is disabled.
        QVERIFY(!toPhone->isEnabled());
        clickEntry(w, folder);
        QTRY_COMPARE(w.viewModel.selectedLocal(), QStringList{local.filePath("单个.txt")});
        QVERIFY(!toPhone->isEnabled());
        // Toggling the file off and the folder on leaves just the folder, which enables the button
        // again.
        clickEntry(w, entryNamed(w, "localFileList", "单个.txt"));
        clickEntry(w, folder);
        QTRY_VERIFY(toPhone->isEnabled());

        // Without the phone neither can sync.
        w.viewModel.disconnectWiFi();
        QTRY_VERIFY(!toPhone->isEnabled());
        // Dropping the phone keeps the local selection, yet both buttons go disabled.
        QCOMPARE(w.viewModel.selectedLocal(), QStringList{local.filePath("素材")});
        QVERIFY(!toComputer->isEnabled());
    }

    // The left pane's sync asks first; unticked it sends only what differs and keeps the phone's
    // extra file, ticked it removes that too. The box is unticked each time the card opens.
    void syncingAFolderToThePhoneAsksFirst()
    {
        auto c = connected();
        QVERIFY(c);
        OpenWindow& w = c->w;
        QTemporaryDir local;
        writeFile(local.filePath("素材/同.txt"), 100);
        writeFile(local.filePath("素材/改.txt"), 200);
        writeFile(local.filePath("素材/子/新.txt"), 30);
        // The phone's 同.txt matches the computer's in size, its 改.txt differs, and 旧.txt exists
        // only on the phone. Together they cover every case the sync decides between.
        writeFile(c->phone.root() + "/素材/同.txt", 100);
        writeFile(c->phone.root() + "/素材/改.txt", 5);
        writeFile(c->phone.root() + "/素材/旧.txt", 7);
        w.viewModel.openLocalDirectory(local.path());
        auto* layer = named<QObject>(w.root(), "syncDialog");
        auto* box = named(w.root(), "removeExtrasBox");
        const QString folder = local.filePath("素材");
        // Selects only 素材 before pressing the sync button. The selection is cleared first, so the
        // click toggles the folder on and not off.
        const auto askToSync = [&] {
            if (w.viewModel.selectedLocal() != QStringList{folder}) {
                QQuickItem* entry = nullptr;
                QTRY_VERIFY((entry = entryNamed(w, "localFileList", "素材")));
                w.viewModel.setSelectedLocal({});
                clickEntry(w, entry);
            }
            QQuickItem* button = named(named(w.root(), "computerPane"), "paneSecondaryButton");
            QTRY_VERIFY(button->isEnabled());
            click(w.window, button);
            QTRY_VERIFY(isShown(layer));
        };

        askToSync();
        // A QTRY failing inside the lambda returns only from the lambda, so the test checks here
        // and stops.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(named(w.root(), "syncMessage")->property("text").toString(),
                 QStringLiteral("电脑上的文件夹「素材」将同步到手机的「文件舱/素材」。只发送手机端缺少或有变化的文件，"
                                "默认不删除任何文件。"));
        QVERIFY(!box->property("checked").toBool());
        click(w.window, box);
        QTRY_VERIFY(box->property("checked").toBool());
        QTest::keyClick(w.window, Qt::Key_Escape);
        QTRY_VERIFY(!isShown(layer));
        // Closing the card with Escape queues nothing, even with the box ticked.
        QCOMPARE(w.viewModel.tasks()->count(), 0);

        askToSync();
        if (QTest::currentTestFailed())
            return;
        // The tick from the card before did not survive, because the box is reset each time the
        // card opens.
        QVERIFY(!box->property("checked").toBool());
        click(w.window, named(w.root(), "syncConfirmButton"));
        QTRY_VERIFY(!isShown(layer));
        QCOMPARE(w.viewModel.tasks()->count(), 1);
        TransferTask* first = w.viewModel.tasks()->tasks().last();
        QCOMPARE(first->directionText(), QStringLiteral("同步到手机"));
        QTRY_VERIFY_WITH_TIMEOUT(first->isFinished(), 15000);
        QCOMPARE(first->status(), TransferTask::Status::success);
        // Only what differed or was missing was sent. The phone's extra 旧.txt is kept, and the
        // summary mentions it.
        QCOMPARE(QFileInfo(c->phone.root() + "/素材/改.txt").size(), 200);
        QCOMPARE(QFileInfo(c->phone.root() + "/素材/子/新.txt").size(), 30);
        QVERIFY(QFileInfo::exists(c->phone.root() + "/素材/旧.txt"));
        QVERIFY2(first->summary().contains("旧.txt"), qPrintable(first->summary()));

        // Ticked, and confirmed with Enter.
        askToSync();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!box->property("checked").toBool());
        click(w.window, box);
        QTRY_VERIFY(box->property("checked").toBool());
        QTest::keyClick(w.window, Qt::Key_Return);
        QTRY_VERIFY(!isShown(layer));
        QCOMPARE(w.viewModel.tasks()->count(), 2);
        TransferTask* second = w.viewModel.tasks()->tasks().last();
        QTRY_VERIFY_WITH_TIMEOUT(second->isFinished(), 15000);
        QCOMPARE(second->status(), TransferTask::Status::success);
        // Ticked, the sync also removed 旧.txt, leaving the computer's three entries in sorted
        // order.
        QCOMPARE(phoneEntries(c->phone, "/素材"), (QStringList{"同.txt", "子", "改.txt"}));
    }

    // The phone folder's menu entry syncs it into the folder open on the left, removing there
    // what the phone does not have when ticked.
    void thePhoneFolderSyncsIntoTheOpenFolder()
    {
        auto c = connected();
        QVERIFY(c);
        OpenWindow& w = c->w;
        writeFile(c->phone.root() + "/照片/海边.jpg", 300);
        writeFile(c->phone.root() + "/照片/2024/雪.jpg", 40);
        QTemporaryDir local;
        writeFile(local.filePath("照片/本机多出.txt"), 3);
        w.viewModel.openLocalDirectory(local.path());
        waitForRemote(*c, {"照片"});
        QObject* menu = named<QObject>(w.root(), "entryMenu");
        clickEntry(w, remoteEntry(*c, "照片"), Qt::RightButton);
        QTRY_VERIFY(menu->property("opened").toBool());
        QQuickItem* entry = menuEntry(menu, "同步到电脑");
        QVERIFY(entry && entry->isEnabled());
        click(w.window, entry);
        auto* layer = named<QObject>(w.root(), "syncDialog");
        QTRY_VERIFY(isShown(layer));
        // The target shown is the folder open on the left plus the phone folder's name, here
        // local/照片.
        QCOMPARE(named(w.root(), "syncMessage")->property("text").toString(),
                 QStringLiteral("手机上的文件夹「照片」将同步到电脑的「%1」。只发送电脑端缺少或有变化的文件，"
                                "默认不删除任何文件。")
                     .arg(local.filePath("照片")));
        QCOMPARE(named(w.root(), "removeExtrasBox")->property("text").toString(),
                 QStringLiteral("同时删除电脑端多出的文件（校验通过后才删除）"));
        click(w.window, named(w.root(), "removeExtrasBox"));
        click(w.window, named(w.root(), "syncConfirmButton"));
        QTRY_VERIFY(!isShown(layer));
        QCOMPARE(w.viewModel.tasks()->count(), 1);
        TransferTask* task = w.viewModel.tasks()->tasks().last();
        QCOMPARE(task->directionText(), QStringLiteral("同步到电脑"));
        QTRY_VERIFY_WITH_TIMEOUT(task->isFinished(), 15000);
        QVERIFY2(task->status() == TransferTask::Status::success, qPrintable(task->failureMessage()));
        QCOMPARE(QFileInfo(local.filePath("照片/海边.jpg")).size(), 300);
        // The file in the subfolder proves the sync goes into 2024 as well. The local extra file
        // is removed because the box was ticked.
        QCOMPARE(QFileInfo(local.filePath("照片/2024/雪.jpg")).size(), 40);
        QVERIFY(!QFileInfo::exists(local.filePath("照片/本机多出.txt")));
    }

    void dropsQueueTransfers()
    {
        auto c = connected();
        QVERIFY(c);
        waitForRemote(*c, {"a.txt"});
        QTemporaryDir local;
        writeFile(local.filePath("从文件管理器.bin"), 2000);
        c->w.viewModel.openLocalDirectory(local.path());

        // A file from another application dropped on the phone pane is pushed there.
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(local.filePath("从文件管理器.bin"))});
        bool overlayShown = false;
        // The lambda given to dragOnto records whether the push overlay is visible when dragOnto
        // calls it during the drag.
        QVERIFY(dragOnto(c->w, named(c->w.root(), "phonePane"), files, true,
                         [&] { overlayShown = named(c->w.root(), "pushOverlay")->isVisible(); }));
        QVERIFY(overlayShown);
        QCOMPARE(c->w.viewModel.tasks()->count(), 1);
        QTRY_VERIFY(phoneEntries(c->phone).contains("从文件管理器.bin"));

        // A phone entry dragged onto the computer pane is pulled; the drag's start records it, as
        // the row does when the drag leaves it.
        c->w.viewModel.beginRemoteDrag(QStringLiteral("/a.txt"));
        QMimeData entry;
        entry.setText(QStringLiteral("/a.txt"));
        QVERIFY(dragOnto(c->w, named(c->w.root(), "computerPane"), entry, true,
                         [&] { overlayShown = named(c->w.root(), "pullOverlay")->isVisible(); }));
        QVERIFY(overlayShown);
        QCOMPARE(c->w.viewModel.tasks()->count(), 2);
        QTRY_VERIFY(QFileInfo(local.filePath("a.txt")).size() == 1500);
        // Dropped on a phone folder, they move there; only that folder is outlined meanwhile.
        waitForRemote(*c, {"照片", "b.txt"});
        c->w.viewModel.beginRemoteDrag(QStringLiteral("/b.txt"));
        QMimeData moving;
        moving.setText(QStringLiteral("/b.txt"));
        bool outlined = false;
        bool othersPlain = true;
        QVERIFY(dragOnto(c->w, remoteEntry(*c, "照片"), moving, true, [&] {
            outlined = remoteEntry(*c, "照片")->property("targeted").toBool();
            othersPlain = !remoteEntry(*c, "文档")->property("targeted").toBool();
        }));
        QVERIFY(outlined && othersPlain);
        // The move leaves the task count at 2, as the check after the refused drop shows. Dropping
        // onto a folder queues no transfer task.
        QTRY_COMPARE(phoneEntries(c->phone, "/照片"), (QStringList{"2024", "b.txt"}));
        // Text dragged in from elsewhere, with no drag of ours under way, is refused.
        QVERIFY(!dragOnto(c->w, named(c->w.root(), "computerPane"), entry, true));
        QCOMPARE(c->w.viewModel.tasks()->count(), 2);
    }

    void theViewModeIsRememberedForBothPanes()
    {
        QTemporaryDir local;
        writeFile(local.filePath("x.txt"), 3);
        {
            auto c = connected();
            QVERIFY(c);
            c->w.viewModel.openLocalDirectory(local.path());
            QTRY_VERIFY(named(c->w.root(), "localFileList"));
            // With settings cleared by init, the list view is the default.
            QCOMPARE(shownItem(named(c->w.root(), "localFileList"), "entryView")->inherits("QQuickListView"), true);
            click(c->w.window, shownItem(named(c->w.root(), "localFileList"), "gridModeButton"));
            // Switching the local pane to grid also switches the phone pane, so both share one
            // mode.
            QTRY_COMPARE(shownItem(named(c->w.root(), "remoteFileList"), "entryView")->inherits("QQuickGridView"),
                         true);
        }
        // The mode is kept under the key macFileViewMode as the string grid.
        QCOMPARE(QSettings().value("macFileViewMode").toString(), QStringLiteral("grid"));
        OpenWindow again;
        QVERIFY(again.open());
        again.viewModel.openLocalDirectory(local.path());
        QTRY_VERIFY(named(again.root(), "localFileList"));
        // A fresh window with no phone reads the stored mode and opens the local pane in grid
        // view.
        QCOMPARE(shownItem(named(again.root(), "localFileList"), "entryView")->inherits("QQuickGridView"), true);
    }
};

// QTEST_MAIN builds the application and runs every private slot. The .moc include is needed
// because a Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(FilePanesTest)
#include "tst_filepanes.moc"

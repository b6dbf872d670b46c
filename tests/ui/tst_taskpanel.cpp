// The task panel as the user sees it: the count badge, the active counter, the clear button,
// the rows' percentages, stages, results and follow-up buttons, driven by tasks moving through
// their states.
#include "phoneprocess.h"
#include "scopedsettings.h"
#include "taskrunner.h"
#include "windowdriver.h"

#include "app/macviewmodel.h"
#include "common/languagemanager.h"
#include "ui/application.h"

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace windowdriver;

// Each slot loads its own window and view model. The settings member lives for the whole test
// object.
class TaskPanelTest : public QObject
{
    Q_OBJECT

private slots:
    // No phone is needed here: three tasks are added to the view model by hand and their states
    // are set directly, while the header, list and toggle are read through their object names.
    void countersClearingAndPercentages()
    {
        // Called for its side effect before the window loads; the result is not used.
        LanguageManager::shared();
        MacViewModel vm;
        QQmlApplicationEngine engine;
        QVERIFY(Application::loadMainWindow(engine, vm));
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The same object as the window, used as the starting point for named lookups.
        QObject* root = engine.rootObjects().first();

        // Nothing yet: the hint, no counters.
        QStringList shown = visibleTexts(window->contentItem());
        QVERIFY(shown.contains("传输任务"));
        QVERIFY(!named(root, "activeCount")->isVisible());
        QVERIFY(!named(root, "clearFinishedButton")->isVisible());
        // The empty-list hint appears exactly once among the visible texts.
        QVERIFY(shown.filter("暂无任务").size() == 1);

        // Each task is made with a name, a direction and a size of 100, then appended to the view
        // model's task list.
        auto* running = new TransferTask("照片.jpg", TransferTask::Direction::push, 100);
        auto* failing = new TransferTask("报告.pdf", TransferTask::Direction::pull, 100);
        auto* waiting = new TransferTask("歌.mp3", TransferTask::Direction::push, 100);
        for (TransferTask* task : {running, failing, waiting})
            vm.tasks()->append(task);
        // Only one task runs, yet the counter below reads 3: none of the three is finished, and
        // the count includes the waiting ones.
        running->setRunning();
        // Worked example: progress 0.999 must show as "100%", so the row rounds instead of cutting
        // down to 99%.
        running->setProgress(0.999);
        QTRY_VERIFY(named(root, "activeCount")->isVisible());
        QCOMPARE(named(root, "activeCount")->property("text").toString(), QStringLiteral("进行中 3"));
        QVERIFY(!named(root, "clearFinishedButton")->isVisible());
        // The row may be created after the state change, so the check is retried; on failure it
        // prints every visible text in the list, joined by "|".
        QTRY_VERIFY2(visibleTexts(named(root, "taskList")).contains("100%"),
                     qPrintable(visibleTexts(named(root, "taskList")).join("|")));

        running->setSuccess();
        failing->setFailed("手机拒绝了这个请求");
        // A finished task, whether it succeeded or failed, is what brings the clear button into
        // view.
        QTRY_VERIFY(named(root, "clearFinishedButton")->isVisible());
        // With one success and one failure, only the waiting task is left unfinished, so the
        // counter reads 1.
        QCOMPARE(named(root, "activeCount")->property("text").toString(), QStringLiteral("进行中 1"));
        // The failure message given to setFailed shows in the row as it is.
        QTRY_VERIFY(visibleTexts(named(root, "taskList")).contains("手机拒绝了这个请求"));

        auto* clear = named(root, "clearFinishedButton");
        // Clicks the button's centre, mapped from item to scene coordinates.
        QTest::mouseClick(window, Qt::LeftButton, {},
                          clear->mapToScene(QPointF(clear->width() / 2, clear->height() / 2)).toPoint());
        // Clearing removes the succeeded and the failed task and keeps the unfinished one.
        QTRY_COMPARE(vm.tasks()->count(), 1);
        QCOMPARE(vm.tasks()->tasks().first()->name(), QStringLiteral("歌.mp3"));
        QTRY_VERIFY(!named(root, "clearFinishedButton")->isVisible());

        // Collapsed: the list folds away, the header and its counters stay live.
        auto* body = named(root, "taskPanelBody");
        QTRY_COMPARE(body->height(), 151.0); // the divider and the list's fixed 150
        // Recorded so that reopening can be checked against the same height.
        const qreal expandedHeight = body->height();
        click(window, named(root, "taskPanelToggle"));
        QTRY_VERIFY(!body->isVisible());
        // A change made while the panel is folded must still reach the header; the count stays 1
        // because a running task is still unfinished.
        waiting->setRunning();
        QTRY_COMPARE(named(root, "activeCount")->property("text").toString(), QStringLiteral("进行中 1"));
        QVERIFY(named(root, "activeCount")->isVisible());
        click(window, named(root, "taskPanelToggle"));
        QTRY_COMPARE(body->height(), expandedHeight);
        QVERIFY(named(root, "taskList")->isVisible());
    }

    // The row's cancel button on a pull the phone has stalled: the old local file stays, nothing
    // half-written is left, and the row says so.
    void cancellingARunningPullFromItsRow()
    {
        PhoneProcess phone;
        // The fault makes the phone stall partway through the download, so the pull is still
        // running when it is cancelled.
        QVERIFY2(phone.start({"--fault", "/download:stall-mid:100000"}), qPrintable(phone.errorText()));
        QFile remote(phone.root() + "/视频.mp4");
        QVERIFY(remote.open(QIODevice::WriteOnly));
        // One million bytes, large enough that the stall leaves the pull partway through.
        remote.write(QByteArray(1'000'000, 'v'));
        remote.close();
        QTemporaryDir local;
        QFile old(local.filePath("视频.mp4"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Kept short and distinct so that the end of the test can tell whether it was overwritten.
        old.write("old");
        old.close();

        OpenWindow w;
        QVERIFY(w.open());
        w.viewModel.openLocalDirectory(local.path());
        QVERIFY(runTask(w.viewModel.connectByAddress(phone.host(), phone.port(), std::nullopt)));
        w.viewModel.setSelectedRemote({"/视频.mp4"});
        w.viewModel.pullSelected();
        // The user agrees to replace the old one.
        QObject* question = named<QObject>(w.root(), "existingItemDialog");
        QTRY_VERIFY(isShown(question));
        click(w.window, named(question, "existingReplaceButton"));
        QTRY_COMPARE(w.viewModel.tasks()->count(), 1);
        TransferTask* task = w.viewModel.tasks()->tasks().last();
        // Waits up to 10 seconds for more than 5% progress, so bytes are already arriving when the
        // cancel comes.
        QTRY_VERIFY_WITH_TIMEOUT(task->progress() > 0.05, 10000);

        QQuickItem* cancel = nullptr;
        // The assignment is inside the retried condition because the row's cancel button may not
        // exist on the first tries.
        QTRY_VERIFY((cancel = shownItem(named(w.root(), "taskList"), "cancelTask")) && cancel->isVisible());
        click(w.window, cancel);
        // Cancelling must end the task within 3 seconds even though the phone has stopped sending.
        QTRY_VERIFY_WITH_TIMEOUT(task->isFinished(), 3000);
        QCOMPARE(task->failureMessage(), QStringLiteral("已取消"));
        QTRY_VERIFY(visibleTexts(named(w.root(), "taskList")).contains("已取消"));
        // The cancel button goes once the task is finished.
        QVERIFY(!cancel->isVisible());
        // Hidden entries are listed too, so a hidden partial file would also make this fail; only
        // the old file may remain.
        QCOMPARE(QDir(local.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"视频.mp4"});
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
    }

    // A folder push the phone refuses offers "继续" on its row; that queues a sync, which sends
    // the folder and tells on its row what it did.
    void aFailedFolderPushContinuesAsASync()
    {
        PhoneProcess phone;
        // A fault on the phone's /uploadTar route makes the folder push fail, as checked below.
        QVERIFY2(phone.start({"--fault", "/uploadTar:status:500@2"}), qPrintable(phone.errorText()));
        QTemporaryDir local;
        // Two files, one in a subfolder, so the sync must recreate the nesting; their sizes are
        // compared on the phone afterwards.
        writeFile(local.filePath("相册/一.jpg"), 50'000);
        writeFile(local.filePath("相册/子/二.jpg"), 20'000);
        OpenWindow w;
        QVERIFY(w.open());
        w.viewModel.openLocalDirectory(local.path());
        QVERIFY(runTask(w.viewModel.connectByAddress(phone.host(), phone.port(), std::nullopt)));
        w.viewModel.setSelectedLocal({local.filePath("相册")});
        w.viewModel.pushSelected();
        // The task just queued is the last one in the list.
        TransferTask* push = w.viewModel.tasks()->tasks().last();
        QTRY_VERIFY_WITH_TIMEOUT(push->isFinished(), 15000);
        QCOMPARE(push->status(), TransferTask::Status::failed);

        QQuickItem* list = named(w.root(), "taskList");
        QQuickItem* resume = nullptr;
        QTRY_VERIFY((resume = shownItem(list, "followUpButton")) && resume->isVisible());
        QCOMPARE(resume->property("text").toString(), QStringLiteral("继续"));
        click(w.window, resume);
        // The follow-up does not reuse the failed task; it adds a second one at the end of the
        // list.
        QTRY_COMPARE(w.viewModel.tasks()->count(), 2);
        TransferTask* sync = w.viewModel.tasks()->tasks().last();
        QCOMPARE(sync->directionText(), QStringLiteral("同步到手机"));
        // Offered once: the failed row no longer has the button.
        QTRY_VERIFY(!visibleTexts(list).contains("继续"));
        QTRY_VERIFY_WITH_TIMEOUT(sync->isFinished(), 15000);
        QVERIFY2(sync->status() == TransferTask::Status::success, qPrintable(sync->failureMessage()));
        QCOMPARE(QFileInfo(phone.root() + "/相册/一.jpg").size(), 50'000);
        QCOMPARE(QFileInfo(phone.root() + "/相册/子/二.jpg").size(), 20'000);
        // Worked example: two files were in the folder, so the summary opens with 2.
        QVERIFY(sync->summary().startsWith("已发送 2 个文件"));
        QTRY_VERIFY2(visibleTexts(list).contains(sync->summary()), qPrintable(visibleTexts(list).join("|")));
    }

    // While a sync compares the two sides its row says so instead of a percentage; cancelled
    // there, the row fails and the stage goes.
    void aComparingSyncSaysSo()
    {
        PhoneProcess phone;
        // The fault stops the phone from answering the hash request, which keeps the sync in its
        // comparing stage long enough to be seen and cancelled.
        QVERIFY2(phone.start({"--fault", "/hashTree:silent@1"}), qPrintable(phone.errorText()));
        QTemporaryDir local;
        writeFile(local.filePath("文档/一.txt"), 10);
        OpenWindow w;
        QVERIFY(w.open());
        w.viewModel.openLocalDirectory(local.path());
        QVERIFY(runTask(w.viewModel.connectByAddress(phone.host(), phone.port(), std::nullopt)));
        w.viewModel.syncLocalFolderToPhone(local.filePath("文档"), false);
        TransferTask* task = w.viewModel.tasks()->tasks().last();
        QQuickItem* list = named(w.root(), "taskList");
        QTRY_VERIFY(visibleTexts(list).contains("比较中…"));
        // While the sync is comparing, no percentage is shown, not even 0%.
        QVERIFY(!visibleTexts(list).contains("0%"));

        // No retry is needed here, because the row was already shown by the wait for 比较中….
        QQuickItem* cancel = shownItem(list, "cancelTask");
        QVERIFY(cancel && cancel->isVisible());
        click(w.window, cancel);
        QTRY_VERIFY_WITH_TIMEOUT(task->isFinished(), 3000);
        QCOMPARE(task->failureMessage(), QStringLiteral("已取消"));
        QTRY_VERIFY(visibleTexts(list).contains("已取消"));
        QVERIFY(!visibleTexts(list).contains("比较中…"));
    }

private:
    ScopedSettings m_settings;
};

QTEST_MAIN(TaskPanelTest)
#include "tst_taskpanel.moc"

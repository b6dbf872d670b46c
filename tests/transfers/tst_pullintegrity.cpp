#include "phonefixture.h"
#include "transferfixture.h"

#include "scopedsettings.h"
#include "taskrunner.h"

#include "app/macviewmodel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using namespace transferfixture;

// What a pull leaves on this computer is the phone's file checked whole, or what was there
// before: against phones that serve one request at a time, end bodies wherever they like, leave
// files out of archives or never stop listing.
class PullIntegrityTest : public QObject
{
    Q_OBJECT

private:
    ScopedSettings m_settings;
    QTemporaryDir m_temp;
    TransportTimings m_timings{5000ms, 5000ms, 100ms, 30000ms, 100ms};

    static TransferTask* pull(MacViewModel& vm, const QString& id)
    {
        runTask(vm.reloadRemote());
        vm.setSelectedRemote({id});
        vm.pullSelected();
        TransferTask* task = lastTask(vm);
        waitForQueue(vm);
        return task;
    }

private slots:
    void initTestCase() { qputenv("TMPDIR", m_temp.path().toUtf8()); }

    // The digest is asked for while the file travels; a phone that answers one request at a time
    // takes it up only after the download, longer than the watchdog's limit later. Our own
    // download keeping it busy is no silence.
    void phoneServingOneRequestAtATimeIsCheckedClean_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("id");
        QTest::newRow("file") << "/download:slow-send:20"
                              << "/相册/a.bin";
        QTest::newRow("folder") << "/downloadFolder:slow-send:20"
                                << "/相册/";
    }

    void phoneServingOneRequestAtATimeIsCheckedClean()
    {
        QFETCH(QString, fault);
        QFETCH(QString, id);
        TransportTimings timings = m_timings;
        timings.idleLimitWiFi = 1000ms;
        auto s = connectedPhone(timings, {"--one-at-a-time", "--fault", fault});
        QVERIFY(s);
        // 2 MiB at 800 KB/s: twice the idle limit.
        writeFile(s->phone.root() + "/相册/a.bin", pattern(2 << 20, 1));
        if (!id.endsWith('/'))
            runTask(s->viewModel->goRemoteTo("/相册"));
        TransferTask* task = pull(*s->viewModel, id);
        QCOMPARE(statusText(task), QStringLiteral("success"));
        QVERIFY2(s->viewModel->verificationResults().last().endsWith("：SHA-256 校验通过"),
                 qPrintable(s->viewModel->verificationResults().last()));
    }

    // The phone dies mid-archive: the row never reaches a full bar, and the folder the pull made
    // is not left behind with nothing complete in it.
    void cutOffFolderPullShowsNoFullBarAndLeavesNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("ended by the close") << "/downloadFolder:unsized-short:70000";
        QTest::newRow("shorter than its length") << "/downloadFolder:close-mid:70000";
    }

    void cutOffFolderPullShowsNoFullBarAndLeavesNothing()
    {
        QFETCH(QString, fault);
        auto s = connectedPhone(m_timings, {"--fault", fault});
        QVERIFY(s);
        writeFile(s->phone.root() + "/相册/sub/a.bin", pattern(200000, 1));
        runTask(s->viewModel->reloadRemote());
        s->viewModel->setSelectedRemote({"/相册/"});
        s->viewModel->pullSelected();
        TransferTask* task = lastTask(*s->viewModel);
        double highest = 0;
        connect(task, &TransferTask::progressChanged, this, [&] { highest = std::max(highest, task->progress()); });
        QVERIFY(waitForQueue(*s->viewModel));
        QVERIFY2(statusText(task).startsWith("failed: "), qPrintable(statusText(task)));
        QVERIFY2(highest < 1.0 && task->progress() < 1.0, qPrintable(QString::number(highest)));
        QCOMPARE(snapshot(s->local.path()), (QMap<QString, QByteArray>{}));
    }

    // A phone whose listings never end, or name every entry twice: the file-by-file pull stops at
    // its bounds with a clear text, or takes each entry once.
    void fileByFileWalkIsBounded_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("status");
        QTest::newRow("endless folders") << "/list:endless-folder"
                                         << "failed: ";
        QTest::newRow("every entry twice") << "/list:doubled"
                                           << "success";
    }

    void fileByFileWalkIsBounded()
    {
        QFETCH(QString, fault);
        QFETCH(QString, status);
        auto s = connectedPhone(m_timings, {"--no-folder-endpoints", "--fault", fault});
        QVERIFY(s);
        s->viewModel->setFolderWalkLimits({16, 1000});
        writeFile(s->phone.root() + "/相册/a.txt", "a");
        writeFile(s->phone.root() + "/相册/sub/b.txt", "b");
        TransferTask* task = pull(*s->viewModel, "/相册/");
        QVERIFY2(statusText(task).startsWith(status), qPrintable(statusText(task)));
        if (status == "success")
            QCOMPARE(snapshot(s->local.filePath("相册")), snapshot(s->phone.root() + "/相册"));
        else
            QVERIFY2(statusText(task).contains("16"), qPrintable(statusText(task)));
    }

    // A link inside the folder a file-by-file pull writes into is never written through; the text
    // names it.
    void fileByFilePullNeverWritesThroughALink()
    {
        auto s = connectedPhone(m_timings, {"--no-folder-endpoints"});
        QVERIFY(s);
        QTemporaryDir outside;
        writeFile(s->phone.root() + "/相册/sub/a.txt", "from the phone");
        QDir().mkpath(s->local.filePath("相册"));
        QVERIFY(QFile::link(outside.path(), s->local.filePath("相册/sub")));
        TransferTask* task = pull(*s->viewModel, "/相册/");
        QCOMPARE(statusText(task),
                 "failed: 本机「" + s->local.filePath("相册/sub") + "」是符号链接，不会经由它写入，已停止");
        QCOMPARE(snapshot(outside.path()), (QMap<QString, QByteArray>{}));
    }

    // A file that would replace a different one on this computer is held until its digest is
    // known to be the phone's; one that fails keeps the user's version.
    void folderPullKeepsTheOldFileWhenItsCheckFails_data()
    {
        QTest::addColumn<QStringList>("phoneArgs");
        QTest::newRow("archive") << QStringList{"--fault", "/hashTree:corrupt-digest"};
        QTest::newRow("file by file") << QStringList{"--no-folder-endpoints", "--fault", "/hashTree:corrupt-digest"};
    }

    void folderPullKeepsTheOldFileWhenItsCheckFails()
    {
        QFETCH(QStringList, phoneArgs);
        auto s = connectedPhone(m_timings, phoneArgs);
        QVERIFY(s);
        // The phone's tree lists a.txt first: its digest is the corrupted one.
        writeFile(s->phone.root() + "/相册/a.txt", "new a");
        writeFile(s->phone.root() + "/相册/b.txt", "new b");
        writeFile(s->local.filePath("相册/a.txt"), "the user's a");
        TransferTask* task = pull(*s->viewModel, "/相册/");
        QCOMPARE(statusText(task),
                 QStringLiteral("failed: 1 个文件未能确认与手机上的相同，电脑上原来的版本保持不变（如 a.txt）"));
        QCOMPARE(snapshot(s->local.filePath("相册")),
                 (QMap<QString, QByteArray>{{"a.txt", "the user's a"}, {"b.txt", "new b"}}));
    }
};

QTEST_MAIN(PullIntegrityTest)
#include "tst_pullintegrity.moc"

/*
 * Tests the file, folder and sync transfer jobs end to end against a phone process. Each case
 * builds a Bench, which starts the phone with the given arguments, connects a WiFiTransport to the
 * phone's host and port, and puts a TransferManager on that transport. The case then enqueues one
 * job and waits for the manager's queue to go idle. Jobs report check outcomes and free space
 * through callbacks in the context Bench builds, and Bench stores them, so a case can assert on
 * the task's status, on those reports and on the files on both sides. Bench::start must succeed
 * before context() or run(), since both dereference the transport and manager it creates.
 */
#include "transfers/filepulljob.h"
#include "transfers/filepushjob.h"
#include "transfers/folderpulljob.h"
#include "transfers/folderpushjob.h"
#include "transfers/syncjob.h"
#include "transfers/transfermanager.h"

#include "phoneprocess.h"
#include "scopedsettings.h"
#include "taskrunner.h"

#include "transport/networkendpoint.h"
#include "transport/wifitransport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that can't be opened reads as "<missing>", so an absent file does not compare equal to an
// expected empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // QVERIFY in a void helper only returns from this helper; the failure is recorded, but the
    // calling case keeps running.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A phone started with `args`, a transport connected to it, and a manager running jobs over it
// that records what the jobs report.
struct Bench
{
    PhoneProcess phone;
    std::unique_ptr<WiFiTransport> transport;
    std::unique_ptr<TransferManager> manager;
    // Kinds of every check outcome the jobs reported, in order. Cases compare the whole list, so
    // an extra or missing check shows up.
    QList<VerifyOutcome::Kind> reported;
    // Last free-space figure a job reported; it stays empty until some job reports one.
    std::optional<qint64> freeSeen;

    bool start(const QStringList& args)
    {
        // On failure the transport and manager stay null, so callers must stop here; each case
        // wraps this in QVERIFY.
        if (!phone.start(args))
            return false;
        transport = std::make_unique<WiFiTransport>();
        WiFiDeviceInfo info;
        info.id = QStringLiteral("phone");
        info.name = QStringLiteral("测试机");
        // The endpoint comes from this Bench's own phone process, so each case talks only to the
        // phone it started.
        info.endpoint = NetworkEndpoint::hostAndPort(phone.host(), phone.port());
        runTask(transport->connect(info, std::nullopt, false));
        manager = std::make_unique<TransferManager>(*transport);
        return true;
    }

    TransferJobContext context()
    {
        // The callbacks capture this, so a context must not outlive its Bench. The check callback
        // lets the manager record the outcome before appending its kind to reported. The trailing
        // member is value-initialized.
        return {*transport,
                *manager,
                [this](const VerifyOutcome& outcome, const QString&) {
                    manager->recordCheck(outcome);
                    reported << outcome.kind;
                },
                [this](qint64 free) { freeSeen = free; },
                {}};
    }

    // Runs `job` as the only transfer and returns its task once it has ended.
    template <typename Job>
    TransferTask* run(std::shared_ptr<Job> job, TransferTask* given = nullptr)
    {
        // Without a given task a placeholder push task is added. Cases that need to hand the same
        // task to the job pass it in instead.
        TransferTask* task = given ? given : manager->addTask(QStringLiteral("x"), TransferTask::Direction::push, 1);
        // The lambda holds the shared_ptr, which keeps the job alive for as long as the queue
        // holds the work.
        manager->enqueue(task, [job](ProgressCallback progress) { return job->run(std::move(progress)); });
        // A job that never ends shows as a task that is not finished.
        static_cast<void>(QTest::qWaitFor([&] { return manager->queue().isIdle(); }, 20000));
        return task;
    }
};

} // namespace

// The transfer jobs on their own, against the stand-in phone: round trips checked on both sides,
// a check that fails keeping the user's file, names from the phone that would lead elsewhere.
class TransferJobsTest : public QObject
{
    Q_OBJECT

private slots:
    // Push, then pull of the same file. Its size is 300,000 bytes plus the three UTF-8 bytes of
    // "尾", so 300,003, and a boundary slip would show. Each direction passes one check, giving two
    // passed entries in order, and the push reports free space.
    void roundTripIsChecked()
    {
        Bench bench;
        QVERIFY(bench.start({}));
        QTemporaryDir here;
        const QByteArray bytes = QByteArray(300'000, 'z') + "尾";
        writeFile(here.filePath("照片.jpg"), bytes);

        TransferTask* push = bench.run(std::make_shared<FilePushJob>(bench.context(), here.filePath("照片.jpg"),
                                                                     "/照片.jpg", bytes.size(), "照片.jpg"));
        QCOMPARE(push->status(), TransferTask::Status::success);
        QCOMPARE(readFile(bench.phone.root() + "/照片.jpg"), bytes);
        QVERIFY(bench.freeSeen.has_value());

        TransferTask* pull = bench.run(std::make_shared<FilePullJob>(bench.context(), "/照片.jpg", "照片.jpg",
                                                                     bytes.size(), here.filePath("回来.jpg")));
        QCOMPARE(pull->status(), TransferTask::Status::success);
        QCOMPARE(readFile(here.filePath("回来.jpg")), bytes);
        QCOMPARE(bench.reported,
                 (QList<VerifyOutcome::Kind>{VerifyOutcome::Kind::passed, VerifyOutcome::Kind::passed}));
        QCOMPARE(pull->check()->kind, VerifyOutcome::Kind::passed);
    }

    void aFailedCheckKeepsTheUsersFile()
    {
        Bench bench;
        // The fault flag targets the phone's /hash route, so the data arrives but the check that
        // follows fails.
        QVERIFY(bench.start({"--fault", "/hash:corrupt-digest"}));
        QTemporaryDir here;
        writeFile(bench.phone.root() + "/a.txt", "phone's");
        writeFile(here.filePath("a.txt"), "mine");

        TransferTask* pull =
            bench.run(std::make_shared<FilePullJob>(bench.context(), "/a.txt", "a.txt", 7, here.filePath("a.txt")));
        QCOMPARE(pull->status(), TransferTask::Status::failed);
        QCOMPARE(pull->failureKind(), ErrorKind::checkFailed);
        QCOMPARE(pull->failureMessage(), QStringLiteral("「a.txt」未能确认与手机上的相同，电脑上原来的版本保持不变"));
        QCOMPARE(readFile(here.filePath("a.txt")), QByteArray("mine"));
        // Listing hidden files too proves no temporary or partial download was left beside the
        // user's file.
        QCOMPARE(QDir(here.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});
    }

    void unsafeNamesFromThePhoneWriteNothing()
    {
        Bench bench;
        QVERIFY(bench.start({}));
        QTemporaryDir here;
        // Both the phone-side name and the local path climb out with "..". The job fails before
        // any check runs, so reported stays empty.
        TransferTask* pull =
            bench.run(std::make_shared<FilePullJob>(bench.context(), "/x", "../x", 1, here.filePath("../x")));
        QCOMPARE(pull->status(), TransferTask::Status::failed);
        QVERIFY2(pull->failureMessage().contains("不安全"), qPrintable(pull->failureMessage()));
        QVERIFY(bench.reported.isEmpty());
    }

    // The archive when the phone takes one, else folder by folder and file by file: the same
    // folder arrives, and the check covers all of it.
    void folderPushBothWays_data()
    {
        QTest::addColumn<QStringList>("phoneArgs");
        QTest::newRow("one archive") << QStringList{};
        QTest::newRow("file by file") << QStringList{"--no-folder-endpoints"};
    }

    void folderPushBothWays()
    {
        QFETCH(QStringList, phoneArgs);
        Bench bench;
        QVERIFY(bench.start(phoneArgs));
        QTemporaryDir here;
        QVERIFY(QDir().mkpath(here.filePath("相册/子/空")));
        writeFile(here.filePath("相册/a.jpg"), QByteArray(70'000, 'a'));
        writeFile(here.filePath("相册/子/b.txt"), "b");
        writeFile(here.filePath("相册/.hidden"), "h");

        // The task starts at size 0, and planning fills in the real total. Here that is 70,000 + 1
        // = 70,001 bytes, since .hidden is skipped and not counted.
        TransferTask* task = bench.manager->addTask("相册", TransferTask::Direction::push, 0);
        // Planning walks the local folder before the job exists. The job then takes that planning
        // together with a QPointer, which becomes null if the task is destroyed.
        const FolderPushJob::Planning planning = FolderPushJob::startPlanning(here.filePath("相册"), task);
        auto job = std::make_shared<FolderPushJob>(bench.context(), here.filePath("相册"), "相册", "/上传/相册",
                                                   planning, QPointer<TransferTask>(task));
        bench.manager->enqueue(task, [job](ProgressCallback progress) { return job->run(std::move(progress)); });
        // Unlike Bench::run, this wait is asserted, so a job that hangs fails here directly.
        QVERIFY(QTest::qWaitFor([&] { return bench.manager->queue().isIdle(); }, 20000));

        QVERIFY2(task->status() == TransferTask::Status::success, qPrintable(task->failureMessage()));
        QCOMPARE(task->size(), 70'001);
        QCOMPARE(task->skippedHidden(), 1);
        // A single passed outcome covers the whole folder, not one per file.
        QCOMPARE(bench.reported, QList<VerifyOutcome::Kind>{VerifyOutcome::Kind::passed});
        const QString there = bench.phone.root() + "/上传/相册";
        QCOMPARE(readFile(there + "/a.jpg"), QByteArray(70'000, 'a'));
        QCOMPARE(readFile(there + "/子/b.txt"), QByteArray("b"));
        QVERIFY(QFileInfo(there + "/子/空").isDir());
        QVERIFY(!QFileInfo::exists(there + "/.hidden"));
    }

    // The phone's archive when it offers one, else its listings walked file by file: the same
    // folder arrives, checked against the phone's list; an endless walk fails and leaves nothing.
    void folderPullBothWays_data()
    {
        QTest::addColumn<QStringList>("phoneArgs");
        QTest::addColumn<int>("maxEntries");
        QTest::addColumn<bool>("arrives");
        QTest::newRow("one archive") << QStringList{} << 1000 << true;
        QTest::newRow("file by file") << QStringList{"--no-folder-endpoints"} << 1000 << true;
        // The phone's tree holds more than two entries (a.jpg, 子, 子/空, 子/b.txt), so the
        // file-by-file walk goes past a limit of 2.
        QTest::newRow("walk beyond its limit") << QStringList{"--no-folder-endpoints"} << 2 << false;
    }

    void folderPullBothWays()
    {
        QFETCH(QStringList, phoneArgs);
        QFETCH(int, maxEntries);
        QFETCH(bool, arrives);
        Bench bench;
        QVERIFY(bench.start(phoneArgs));
        const QString there = bench.phone.root() + "/相册";
        QVERIFY(QDir().mkpath(there + "/子/空"));
        writeFile(there + "/a.jpg", QByteArray(70'000, 'a'));
        writeFile(there + "/子/b.txt", "b");
        QTemporaryDir here;

        TransferJobContext context = bench.context();
        // Changing a copy of the context sets the walk limit for this job alone. Bench's default
        // context is left untouched.
        context.folderWalkLimits.maxEntries = maxEntries;
        TransferTask* task =
            bench.run(std::make_shared<FolderPullJob>(context, "/相册", "相册", here.filePath("相册")));
        if (!arrives) {
            QCOMPARE(task->status(), TransferTask::Status::failed);
            QVERIFY2(task->failureMessage().contains("超过 2 项"), qPrintable(task->failureMessage()));
            // A failed walk leaves nothing locally, not even the top folder.
            QVERIFY(!QFileInfo::exists(here.filePath("相册")));
            QVERIFY(bench.reported.isEmpty());
            return;
        }
        QVERIFY2(task->status() == TransferTask::Status::success, qPrintable(task->failureMessage()));
        QCOMPARE(bench.reported, QList<VerifyOutcome::Kind>{VerifyOutcome::Kind::passed});
        QCOMPARE(readFile(here.filePath("相册/a.jpg")), QByteArray(70'000, 'a'));
        QCOMPARE(readFile(here.filePath("相册/子/b.txt")), QByteArray("b"));
        QVERIFY(QFileInfo(here.filePath("相册/子/空")).isDir());
    }

    // Only what differs goes, in either direction; the extras go only when asked and after the
    // check; the task says what happened.
    void syncSendsOnlyWhatDiffers_data()
    {
        QTest::addColumn<bool>("toPhone");
        QTest::addColumn<bool>("removeExtras");
        QTest::newRow("to the phone, extras kept") << true << false;
        QTest::newRow("to the phone, extras removed") << true << true;
        QTest::newRow("to this computer, extras kept") << false << false;
        QTest::newRow("to this computer, extras removed") << false << true;
    }

    void syncSendsOnlyWhatDiffers()
    {
        QFETCH(bool, toPhone);
        QFETCH(bool, removeExtras);
        Bench bench;
        QVERIFY(bench.start({}));
        QTemporaryDir here;
        const QString local = here.filePath("文档");
        const QString phone = bench.phone.root() + "/文档";
        // The references pick which side holds the new content. The receiving side gets the old
        // version plus an extra file that the sending side lacks.
        const QString& sending = toPhone ? local : phone;
        const QString& receiving = toPhone ? phone : local;
        QVERIFY(QDir().mkpath(sending + "/子"));
        QVERIFY(QDir().mkpath(receiving + "/子"));
        writeFile(sending + "/same.txt", "same");
        writeFile(receiving + "/same.txt", "same");
        writeFile(sending + "/子/changed.txt", "new");
        writeFile(receiving + "/子/changed.txt", "old");
        writeFile(receiving + "/extra.txt", "extra");

        const auto direction = toPhone ? FolderSync::Direction::toPhone : FolderSync::Direction::toComputer;
        // The task is created first and handed both to the job and to run, so the job updates the
        // same task the manager runs.
        TransferTask* task = bench.manager->addTask("文档", TransferTask::Direction::push, 0, true);
        bench.run(std::make_shared<SyncJob>(bench.context(), QPointer<TransferTask>(task), "文档", direction, local,
                                            "/文档", removeExtras),
                  task);
        QVERIFY2(task->status() == TransferTask::Status::success, qPrintable(task->failureMessage()));
        QCOMPARE(bench.reported, QList<VerifyOutcome::Kind>{VerifyOutcome::Kind::passed});
        // Only changed.txt differs, and "new" is 3 bytes. same.txt matches and extra.txt is never
        // sent, so the total is 3.
        QCOMPARE(task->size(), 3);
        QVERIFY2(task->summary().startsWith("已发送 1 个文件"), qPrintable(task->summary()));
        QCOMPARE(readFile(receiving + "/子/changed.txt"), QByteArray("new"));
        // extra.txt is gone only in the rows that ask for extras to be removed.
        QCOMPARE(QFileInfo::exists(receiving + "/extra.txt"), !removeExtras);
    }

    // A file against a folder at the same path stops the sync before anything moves.
    void syncStopsAtAFileAgainstAFolder()
    {
        Bench bench;
        QVERIFY(bench.start({}));
        QTemporaryDir here;
        QVERIFY(QDir().mkpath(here.filePath("文档/a")));
        writeFile(here.filePath("文档/a/x.txt"), "x");
        writeFile(here.filePath("文档/b.txt"), "b");
        QVERIFY(QDir().mkpath(bench.phone.root() + "/文档"));
        writeFile(bench.phone.root() + "/文档/a", "a file");

        // A null QPointer gives the job no task, so run adds its own placeholder task for the
        // manager to track.
        TransferTask* task =
            bench.run(std::make_shared<SyncJob>(bench.context(), QPointer<TransferTask>(), "文档",
                                                FolderSync::Direction::toPhone, here.filePath("文档"), "/文档", true));
        QCOMPARE(task->status(), TransferTask::Status::failed);
        QVERIFY2(task->failureMessage().contains("「a」在电脑上是文件夹，在手机上是文件"),
                 qPrintable(task->failureMessage()));
        // The phone's file "a" is untouched, and b.txt, which has no conflict, was not sent
        // either. The conflict stops the sync before any transfer starts.
        QCOMPARE(readFile(bench.phone.root() + "/文档/a"), QByteArray("a file"));
        QVERIFY(!QFileInfo::exists(bench.phone.root() + "/文档/b.txt"));
    }

private:
    // Held for the lifetime of the test object, so it spans every case.
    ScopedSettings m_settings;
};

// Runs with a core event loop and no GUI; qWaitFor spins this loop while jobs progress.
QTEST_GUILESS_MAIN(TransferJobsTest)
#include "tst_transferjobs.moc"

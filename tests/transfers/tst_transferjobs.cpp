#include "transfers/filepulljob.h"
#include "transfers/filepushjob.h"
#include "transfers/folderpushjob.h"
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

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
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
    QList<VerifyOutcome::Kind> reported;
    std::optional<qint64> freeSeen;

    bool start(const QStringList& args)
    {
        if (!phone.start(args))
            return false;
        transport = std::make_unique<WiFiTransport>();
        WiFiDeviceInfo info;
        info.id = QStringLiteral("phone");
        info.name = QStringLiteral("测试机");
        info.endpoint = NetworkEndpoint::hostAndPort(phone.host(), phone.port());
        runTask(transport->connect(info, std::nullopt, false));
        manager = std::make_unique<TransferManager>(*transport);
        return true;
    }

    TransferJobContext context()
    {
        return {*transport, *manager,
                [this](const VerifyOutcome& outcome, const QString&) {
                    manager->recordCheck(outcome);
                    reported << outcome.kind;
                },
                [this](qint64 free) { freeSeen = free; }};
    }

    // Runs `job` as the only transfer and returns its task once it has ended.
    template <typename Job>
    TransferTask* run(std::shared_ptr<Job> job)
    {
        TransferTask* task = manager->addTask(QStringLiteral("x"), TransferTask::Direction::push, 1);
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
        QCOMPARE(QDir(here.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});
    }

    void unsafeNamesFromThePhoneWriteNothing()
    {
        Bench bench;
        QVERIFY(bench.start({}));
        QTemporaryDir here;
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

        TransferTask* task = bench.manager->addTask("相册", TransferTask::Direction::push, 0);
        const FolderPushJob::Planning planning = FolderPushJob::startPlanning(here.filePath("相册"), task);
        auto job = std::make_shared<FolderPushJob>(bench.context(), here.filePath("相册"), "相册", "/上传/相册",
                                                   planning, QPointer<TransferTask>(task));
        bench.manager->enqueue(task, [job](ProgressCallback progress) { return job->run(std::move(progress)); });
        QVERIFY(QTest::qWaitFor([&] { return bench.manager->queue().isIdle(); }, 20000));

        QVERIFY2(task->status() == TransferTask::Status::success, qPrintable(task->failureMessage()));
        QCOMPARE(task->size(), 70'001);
        QCOMPARE(task->skippedHidden(), 1);
        QCOMPARE(bench.reported, QList<VerifyOutcome::Kind>{VerifyOutcome::Kind::passed});
        const QString there = bench.phone.root() + "/上传/相册";
        QCOMPARE(readFile(there + "/a.jpg"), QByteArray(70'000, 'a'));
        QCOMPARE(readFile(there + "/子/b.txt"), QByteArray("b"));
        QVERIFY(QFileInfo(there + "/子/空").isDir());
        QVERIFY(!QFileInfo::exists(there + "/.hidden"));
    }

private:
    ScopedSettings m_settings;
};

QTEST_GUILESS_MAIN(TransferJobsTest)
#include "tst_transferjobs.moc"

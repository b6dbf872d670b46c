/*
 * Drives MacViewModel the way the window does, against a phone process started for each test, and
 * checks what lands on each side after pushes and pulls. Each test calls connected() for a fresh
 * setup, queues work through the view model, waits with waitForQueue, and then compares folder
 * snapshots, the task's status text and the last verification line. Data rows change the phone's
 * behaviour through its arguments: --no-folder-endpoints forces the file-by-file fallback instead
 * of one tar stream, --no-hash removes digests, and --fault rules corrupt digests, return HTTP
 * errors, cut connections or slow reads. initTestCase must run first, and tests that mount small
 * tmpfs volumes skip unless run as root.
 */
#include "phonefixture.h"
#include "archivetestkit.h"
#include "rawpeer.h"
#include "transferfixture.h"

#include "phoneprocess.h"
#include "scopedsettings.h"
#include "taskrunner.h"

#include "app/macviewmodel.h"
#include "common/zorvaneerror.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

using namespace transferfixture;

// Transfers end to end: the view model driven as the window drives it, against the stand-in.
class TransfersTest : public QObject
{
    Q_OBJECT

private:
    ScopedSettings m_settings;
    QTemporaryDir m_temp; // the process's temporary folder: pull archives land here
    // The same short timings go to every connected phone and view model. The tests read only
    // idleLimitWiFi by name: it bounds how long queued tasks may take to fail once the phone is
    // gone.
    TransportTimings m_fast{3000ms, 3000ms, 200ms, 30000ms, 100ms};

    using Setup = PhoneUnderTest;

    std::unique_ptr<Setup> connected(const QStringList& phoneArgs, bool overWiFi = true)
    {
        // Each test checks the returned pointer before using it. phoneArgs go to the phone process
        // unchanged, and overWiFi is passed through as given.
        return connectedPhone(m_fast, phoneArgs, overWiFi);
    }

    // The user connects a second phone, as the connection flow does.
    static void connectAnotherPhone(MacViewModel& vm, const PhoneProcess& phone)
    {
        WiFiDeviceInfo info;
        // The id and name differ from those of the first phone, so the view model sees a different
        // device being adopted.
        info.id = QStringLiteral("another");
        info.name = QStringLiteral("另一部手机");
        info.endpoint = NetworkEndpoint::hostAndPort(phone.host(), phone.port());
        // The order follows the connection flow: the transport connects first and returns the
        // device, then the view model adopts it. runTask drives each coroutine to its end before
        // the next step starts.
        const DeviceInfo device = runTask(vm.wifiTransport().connect(info, std::nullopt, false));
        runTask(vm.adoptConnection(device, false));
    }

private slots:
    void initTestCase()
    {
        // This runs before any test, so every temporary file the process makes, pull archives
        // included, lands inside m_temp. That is where tempArchives() is expected to find nothing
        // after each pull.
        qputenv("TMPDIR", m_temp.path().toUtf8());
        // The comparison uses the canonical path, so a temporary location reached through a
        // symbolic link still matches. If Qt ignored the variable, the checks for leftover
        // archives would look in the wrong folder.
        QCOMPARE(QDir::tempPath(), QDir(m_temp.path()).canonicalPath());
    }

    void filePushAndPullAreVerified()
    {
        auto s = connected({});
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        // 700 KiB of generated bytes. Wherever two contents must differ, a different second
        // argument to pattern is used, as the later pull of the 300 KiB version shows.
        const QByteArray bytes = pattern(700 * 1024, 1);
        writeFile(s->local.filePath("照片 1.jpg"), bytes);
        vm.reloadLocalDirectory();
        vm.setSelectedLocal({s->local.filePath("照片 1.jpg")});
        // Pushing clears the selection and queues one task, which stays waiting until the queue
        // runs it.
        vm.pushSelected();
        QVERIFY(vm.selectedLocal().isEmpty());
        QCOMPARE(vm.tasks()->count(), 1);
        QCOMPARE(lastTask(vm)->status(), TransferTask::Status::waiting);
        QVERIFY(waitForQueue(vm));
        QCOMPARE(statusText(lastTask(vm)), QStringLiteral("success"));
        QCOMPARE(lastTask(vm)->progress(), 1.0);
        // The report line names the file and says its SHA-256 check passed. It is read with last()
        // because the push added its line at the end.
        QCOMPARE(vm.verificationResults().last(), QStringLiteral("照片 1.jpg：SHA-256 校验通过"));
        QFile pushed(s->phone.root() + "/照片 1.jpg");
        QVERIFY(pushed.open(QIODevice::ReadOnly));
        QCOMPARE(pushed.readAll(), bytes);
        // The phone pane was reloaded after the success.
        QVERIFY(phonefixture::remoteIds(vm).contains("/照片 1.jpg"));

        // Pull it back under the same name: the local copy is replaced by the phone's.
        writeFile(s->phone.root() + "/照片 1.jpg", pattern(300 * 1024, 2));
        // The pane must list the changed file again before it can be selected and pulled.
        runTask(vm.reloadRemote());
        vm.setSelectedRemote({"/照片 1.jpg"});
        vm.pullSelected();
        QVERIFY(waitForQueue(vm));
        QCOMPARE(statusText(lastTask(vm)), QStringLiteral("success"));
        QCOMPARE(vm.verificationResults().last(), QStringLiteral("照片 1.jpg：SHA-256 校验通过"));
        // The local file now holds the phone's 300 KiB contents, not the 700 KiB that were pushed,
        // so the pull replaced it in place.
        QCOMPARE(snapshot(s->local.path()).value("照片 1.jpg"), pattern(300 * 1024, 2));
    }

    void folderRoundTrips_data()
    {
        QTest::addColumn<QStringList>("phoneArgs");
        // Both rows push and pull the same tree. The second makes the phone refuse the folder
        // endpoints, so the file-by-file fallback carries it.
        QTest::newRow("one tar stream") << QStringList{};
        QTest::newRow("file by file") << QStringList{"--no-folder-endpoints"};
    }

    void folderRoundTrips()
    {
        QFETCH(QStringList, phoneArgs);
        auto s = connected(phoneArgs);
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        const QString source = s->local.filePath("相册");
        // The tree covers a nested folder, an empty file, a name with a space and an empty folder.
        // The snapshot records folders as keys ending in "/", so the empty folder takes part in
        // the comparison.
        writeFile(source + "/a.txt", "alpha");
        writeFile(source + "/子文件夹/b.bin", pattern(400 * 1024, 3));
        writeFile(source + "/子文件夹/深/c.txt", "");
        writeFile(source + "/z/d 1.txt", pattern(5000, 4));
        QDir().mkpath(source + "/空");
        const auto original = snapshot(source);

        QList<double> progress;
        vm.pushURLs({source});
        TransferTask* push = lastTask(vm);
        // Every progress value is recorded in order, so the checks below can tell whether progress
        // ever went backwards.
        QObject::connect(push, &TransferTask::progressChanged, [&] { progress << push->progress(); });
        QVERIFY(waitForQueue(vm));
        QCOMPARE(statusText(push), QStringLiteral("success"));
        // Only file bytes count toward the size: 5 + 409600 + 5000 = 414605. The empty file and
        // the folders add nothing.
        QCOMPARE(push->size(), 5 + 400 * 1024 + 5000);
        QCOMPARE(vm.verificationResults().last(), QStringLiteral("相册：SHA-256 校验通过"));
        QCOMPARE(snapshot(s->phone.root() + "/相册"), original);
        if (phoneArgs.contains("--no-folder-endpoints")) {
            // The refused stream may have reported its upload; the fallback then starts over: its
            // folder stage fills the first 5 %, then bytes take over, never going back.
            auto start = progress.begin();
            // Finds the last drop in the sequence. For [0.3, 0.6, 0.02, 0.04, 0.5, 1.0] the drop
            // from 0.6 to 0.02 sets start to 0.02, which lies in (0, 0.05]. Then 0.5 satisfies the
            // byte-stage test, and the 0.3 and 0.6 of the refused stream are erased before the
            // monotonic check.
            for (auto it = progress.begin() + 1; it < progress.end(); ++it) {
                if (*it < *(it - 1))
                    start = it;
            }
            QVERIFY(*start > 0 && *start <= 0.05);
            QVERIFY(std::any_of(start, progress.end(), [](double p) { return p > 0.05 && p < 1; }));
            progress.erase(progress.begin(), start);
        }
        // After any refused stream has been removed, every step must be equal to or above the one
        // before it.
        for (qsizetype i = 1; i < progress.size(); ++i)
            QVERIFY2(progress[i] >= progress[i - 1], "progress went backwards");
        QCOMPARE(progress.last(), 1.0);

        // And back, into another local folder.
        QTemporaryDir other;
        // Pointing the local pane at an empty folder makes the pull land there, so the snapshot
        // shows only what the pull wrote.
        vm.openLocalDirectory(other.path());
        vm.pull({phonefixture::remoteEntry(vm, "/相册/")});
        // A folder pull's task reports size 0 both when queued and after it succeeds.
        QCOMPARE(lastTask(vm)->size(), 0);
        QVERIFY(waitForQueue(vm));
        QCOMPARE(statusText(lastTask(vm)), QStringLiteral("success"));
        QCOMPARE(lastTask(vm)->size(), 0);
        QCOMPARE(snapshot(other.filePath("相册")), original);
        QCOMPARE(vm.verificationResults().last(), QStringLiteral("相册：SHA-256 校验通过"));
        // The pull's archive is gone from the temporary folder once the task ends.
        QVERIFY(tempArchives().isEmpty());
    }

    void filePullIsChecked_data()
    {
        QTest::addColumn<QStringList>("phoneArgs");
        QTest::addColumn<bool>("hadFile"); // an older b.bin waits on the computer
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("placed"); // the pulled bytes took b.bin's place
        // The failure line shows the first twelve word characters of each digest, the local one
        // first, each followed by an ellipsis.
        const QString differs = "^b\\.bin：SHA-256 校验失败（本机 \\w{12}… / 手机 \\w{12}…）$";
        const QString requestFailed = "^b\\.bin：校验请求失败（读取远端哈希失败（HTTP 500））$";
        // With no older file on the computer and a digest that differs, the task fails and the
        // folder ends up empty.
        QTest::newRow("digest differs") << QStringList{"--fault", "/hash:corrupt-digest"} << false << differs
                                        << "failed: 「b.bin」未能确认与手机上的相同，没有保存到电脑上" << false;
        // The same corrupted digest with an older b.bin present: the task fails and the user's
        // version stays in place.
        QTest::newRow("digest differs, older file kept")
            << QStringList{"--fault", "/hash:corrupt-digest"} << true << differs
            << "failed: 「b.bin」未能确认与手机上的相同，电脑上原来的版本保持不变" << false;
        // With no digest to ask for, the pull succeeds, the bytes are placed and the check is
        // reported as skipped.
        QTest::newRow("no digests") << QStringList{"--no-hash"} << true << "^b\\.bin：手机端未提供哈希接口，已跳过校验$"
                                    << "success" << true;
        // Nothing to lose: the file is kept, its check reported as not made.
        QTest::newRow("digest request fails")
            << QStringList{"--fault", "/hash:status:500"} << false << requestFailed << "success" << true;
        // The same HTTP 500 as the row above, but an older b.bin now exists. Unconfirmed bytes may
        // not replace it, so the task fails and the older file is kept.
        QTest::newRow("digest request fails, older file kept")
            << QStringList{"--fault", "/hash:status:500"} << true << requestFailed
            << "failed: 「b.bin」未能确认与手机上的相同，电脑上原来的版本保持不变" << false;
        // A working digest endpoint: the pull succeeds, the file is replaced and the pass line is
        // written.
        QTest::newRow("checked") << QStringList{} << true << "^b\\.bin：SHA-256 校验通过$"
                                 << "success" << true;
    }

    // The phone's digest of a pulled file is asked while the file arrives, and ours is made from
    // the bytes as they are written; the phone's answer still decides the report. Bytes that were
    // not confirmed never take the place of the user's file.
    void filePullIsChecked()
    {
        QFETCH(QStringList, phoneArgs);
        QFETCH(bool, hadFile);
        QFETCH(QString, report);
        QFETCH(QString, status);
        QFETCH(bool, placed);
        auto s = connected(phoneArgs);
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        // Several socket reads' worth, so the digest is made of many pieces.
        const QByteArray bytes = pattern(3 * 1024 * 1024 + 5, 7);
        writeFile(s->phone.root() + "/b.bin", bytes);
        const QByteArray older = "the user's own b.bin";
        // The local file with the same name exists only in rows where hadFile is set.
        if (hadFile)
            writeFile(s->local.filePath("b.bin"), older);
        runTask(vm.reloadRemote());
        vm.setSelectedRemote({"/b.bin"});
        vm.pullSelected();
        QVERIFY(waitForQueue(vm));
        QCOMPARE(statusText(lastTask(vm)), status);
        // Expected local contents: the pulled bytes if they were placed, else the older file if
        // there was one, else nothing at all. Comparing the whole snapshot also catches a leftover
        // partial file.
        QMap<QString, QByteArray> expected;
        if (placed)
            expected.insert("b.bin", bytes);
        else if (hadFile)
            expected.insert("b.bin", older);
        QCOMPARE(snapshot(s->local.path()), expected); // no temporary file either
        const QString line = vm.verificationResults().last();
        // The report is matched as a regular expression because the digest prefixes in it vary. On
        // a mismatch the actual line is printed.
        QVERIFY2(QRegularExpression(report).match(line).hasMatch(), qPrintable(line));
    }

    void folderPullByArchiveIsChecked_data()
    {
        QTest::addColumn<QStringList>("phoneArgs");
        QTest::addColumn<QString>("report");
        // One corrupted digest is reported as one differing item, with its name as the example.
        QTest::newRow("digest differs") << QStringList{"--fault", "/hashTree:corrupt-digest"}
                                        << "^相册：SHA-256 校验失败（内容不一致 1 个（如 \\S+））$";
        QTest::newRow("no digests") << QStringList{"--no-hash"} << "^相册：手机端未提供哈希接口，已跳过校验$";
        // A failed request for the tree digest is reported with its HTTP code, and the pull still
        // counts as a success.
        QTest::newRow("digest request fails") << QStringList{"--fault", "/hashTree:status:500"}
                                              << "^相册：校验请求失败（读取远端目录哈希失败（HTTP 500））$";
    }

    // The phone's digests of a pulled folder are asked while the archive is unpacked; whatever
    // they say still decides the report, and the pull itself succeeds.
    void folderPullByArchiveIsChecked()
    {
        QFETCH(QStringList, phoneArgs);
        QFETCH(QString, report);
        auto s = connected(phoneArgs);
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        writeFile(s->phone.root() + "/相册/a.txt", "alpha");
        writeFile(s->phone.root() + "/相册/子/b.bin", pattern(70 * 1024, 5));
        runTask(vm.reloadRemote());
        vm.pull({phonefixture::remoteEntry(vm, "/相册/")});
        QVERIFY(waitForQueue(vm));
        QCOMPARE(statusText(lastTask(vm)), QStringLiteral("success"));
        // In every row the unpacked folder equals the phone's. The digest outcome changes only the
        // report line.
        QCOMPARE(snapshot(s->local.filePath("相册")), snapshot(s->phone.root() + "/相册"));
        const QString line = vm.verificationResults().last();
        QVERIFY2(QRegularExpression(report).match(line).hasMatch(), qPrintable(line));
        QVERIFY(tempArchives().isEmpty());
    }

    // Empty files are files and an empty folder is a folder: both travel each way by either route,
    // and the check says what it found.
    void emptyFoldersAndFilesRoundTrip_data()
    {
        QTest::addColumn<QStringList>("phoneArgs");
        QTest::addColumn<QStringList>("emptyFiles");
        QTest::addColumn<QString>("report");
        // A folder without files is reported as having nothing to check. Empty files are files, so
        // they get a real check that passes.
        const QString nothing = QStringLiteral("F：文件夹内没有文件，已跳过校验");
        const QString passed = QStringLiteral("F：SHA-256 校验通过");
        const QStringList files{"sub/empty1", "empty2"};
        QTest::newRow("empty folder, archive") << QStringList{} << QStringList{} << nothing;
        QTest::newRow("empty folder, file by file") << QStringList{"--no-folder-endpoints"} << QStringList{} << nothing;
        QTest::newRow("empty files, archive") << QStringList{} << files << passed;
        QTest::newRow("empty files, file by file") << QStringList{"--no-folder-endpoints"} << files << passed;
    }

    void emptyFoldersAndFilesRoundTrip()
    {
        QFETCH(QStringList, phoneArgs);
        QFETCH(QStringList, emptyFiles);
        QFETCH(QString, report);
        auto s = connected(phoneArgs);
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        const QString source = s->local.filePath("F");
        // Made explicitly, so F exists even in rows without empty files.
        QDir().mkpath(source);
        for (const QString& name : std::as_const(emptyFiles))
            writeFile(source + u'/' + name, "");
        const auto original = snapshot(source);

        vm.pushURLs({source});
        QVERIFY(waitForQueue(vm));
        QCOMPARE(statusText(lastTask(vm)), QStringLiteral("success"));
        QCOMPARE(lastTask(vm)->progress(), 1.0);
        QVERIFY(QFileInfo(s->phone.root() + "/F").isDir());
        QCOMPARE(snapshot(s->phone.root() + "/F"), original);
        // This view model is fresh, so its first verification line belongs to the push and its
        // second to the pull.
        QCOMPARE(vm.verificationResults().value(0), report);

        QTemporaryDir other;
        vm.openLocalDirectory(other.path());
        runTask(vm.reloadRemote());
        vm.pull({phonefixture::remoteEntry(vm, "/F/")});
        QVERIFY(waitForQueue(vm));
        QCOMPARE(statusText(lastTask(vm)), QStringLiteral("success"));
        QVERIFY(QFileInfo(other.filePath("F")).isDir());
        QCOMPARE(snapshot(other.filePath("F")), original);
        QCOMPARE(vm.verificationResults().value(1), report);
    }

    // Names as long as the file system allows (255 bytes) travel by every route: the part file
    // a download is written to has a short name of its own.
    void longestNamesTravelEveryRoute_data()
    {
        QTest::addColumn<QStringList>("phoneArgs");
        QTest::addColumn<bool>("inFolder");
        QTest::newRow("file") << QStringList{} << false;
        QTest::newRow("folder, archive") << QStringList{} << true;
        QTest::newRow("folder, file by file") << QStringList{"--no-folder-endpoints"} << true;
    }

    void longestNamesTravelEveryRoute()
    {
        QFETCH(QStringList, phoneArgs);
        QFETCH(bool, inFolder);
        // 長 takes 3 bytes in UTF-8, so 85 of them make 255 bytes, the longest name the comparison
        // below accepts.
        const QString longest = QString(85, u'长');
        QCOMPARE(longest.toUtf8().size(), 255);
        auto s = connected(phoneArgs);
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        // In folder rows the long name sits inside folder L. Otherwise the long name is the pushed
        // file itself.
        const QString item = inFolder ? QStringLiteral("L") : longest;
        const QString source = s->local.filePath(item);
        writeFile(inFolder ? source + u'/' + longest : source, pattern(3000, 8));
        const QByteArray original = inFolder ? QByteArray() : pattern(3000, 8);

        vm.pushURLs({source});
        QVERIFY(waitForQueue(vm));
        QCOMPARE(statusText(lastTask(vm)), QStringLiteral("success"));

        QTemporaryDir other;
        vm.openLocalDirectory(other.path());
        runTask(vm.reloadRemote());
        // Folder entries are addressed with a trailing slash, files without one.
        vm.pull({phonefixture::remoteEntry(vm, inFolder ? "/L/" : "/" + longest)});
        QVERIFY(waitForQueue(vm));
        QCOMPARE(statusText(lastTask(vm)), QStringLiteral("success"));
        // A folder row expects the folder key "L/" with empty contents plus the long-named file
        // inside it. A file row expects only the file.
        QCOMPARE(snapshot(other.path()),
                 inFolder ? (QMap<QString, QByteArray>{{"L/", {}}, {"L/" + longest, pattern(3000, 8)}})
                          : (QMap<QString, QByteArray>{{longest, pattern(3000, 8)}}));
        Q_UNUSED(original);
    }

    // A pull whose target this computer cannot write fails at once, and a failure of this
    // computer's disk is not tried again: the retry is for the network.
    void localFailuresOfAPullAreNotRetried_data()
    {
        // A plain file holding "mine" is written at this path below the local folder, so the
        // pull's own folders collide with it.
        QTest::addColumn<QString>("inTheWay"); // a file at this path below the local folder
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("downloads");
        // The top folder cannot be made at all, so the task fails before any folder download is
        // asked for.
        QTest::newRow("a file where the folder goes") << "相册"
                                                      << "failed: 无法创建文件夹：%1/相册（该位置已有同名文件）" << 0;
        // The top folder is made and the archive is downloaded once. Writing below a path that is
        // a file then fails, and the task does not ask again.
        QTest::newRow("a file where a folder inside goes")
            << "相册/子"
            << "failed: 写入本地文件失败：%1/相册/子（路径中有一项不是文件夹）" << 1;
    }

    void localFailuresOfAPullAreNotRetried()
    {
        QFETCH(QString, inTheWay);
        QFETCH(QString, failure);
        QFETCH(int, downloads);
        // --verbose makes the phone log each request to standard error. That log is how the
        // downloads are counted.
        auto s = connected({"--verbose"});
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        writeFile(s->phone.root() + "/相册/子/b.bin", pattern(70 * 1024, 5));
        writeFile(s->local.filePath(inTheWay), "mine");
        runTask(vm.reloadRemote());
        vm.pull({phonefixture::remoteEntry(vm, "/相册/")});
        QVERIFY(waitForQueue(vm));
        const QString text = statusText(lastTask(vm));
        // %1 is the local folder's path, so the message names the full path that could not be
        // written.
        QVERIFY2(text.startsWith(failure.arg(s->local.path())), qPrintable(text));
        // The wait lets the phone's log line for its last request arrive before the count is
        // taken.
        QTest::qWait(300); // the phone's log line of the last request
        QCOMPARE(s->phone.standardError().count("GET /downloadFolder"), downloads);
        // The user's file that stood in the way is still a file after the failure.
        QVERIFY(QFileInfo(s->local.filePath(inTheWay)).isFile());
    }

    void foldersTheFallbackCannotMakeFailTheTask_data()
    {
        QTest::addColumn<QStringList>("faults");
        // An empty value puts nothing on the phone before the push.
        QTest::addColumn<QString>("onThePhone"); // "F/" a folder already there, "F" a file in the way
        QTest::addColumn<QString>("outcome");
        // Every /mkdir is answered with HTTP 500, and the task fails with that code.
        QTest::newRow("refused") << QStringList{"--fault", "/mkdir:status:500"} << ""
                                 << "failed: WiFi 建目录失败（HTTP 500）";
        // Folders that already exist on the phone do not fail the push.
        QTest::newRow("already there") << QStringList{} << "F/sub/"
                                       << "success";
        // A file named F on the phone blocks the folder, and the resulting 409 fails the task.
        QTest::newRow("a file in the way") << QStringList{} << "F"
                                           << "failed: WiFi 建目录失败（HTTP 409）";
    }

    // A folder of folders and empty files sends nothing but /mkdir requests: their failures are
    // all that tells whether the push did anything.
    void foldersTheFallbackCannotMakeFailTheTask()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, onThePhone);
        QFETCH(QString, outcome);
        // The fallback is forced in every row, since only that route sends the /mkdir requests
        // these rows test.
        auto s = connected(QStringList{"--no-folder-endpoints"} + faults);
        QVERIFY(s);
        // A trailing slash makes a folder, otherwise a file is made.
        if (!onThePhone.isEmpty())
            phonefixture::makeTree(s->phone.root(), {onThePhone});
        // Only empty files are pushed, so no upload of bytes could report the failure instead.
        writeFile(s->local.filePath("F/sub/empty1"), "");
        writeFile(s->local.filePath("F/empty2"), "");
        s->viewModel->pushURLs({s->local.filePath("F")});
        QVERIFY(waitForQueue(*s->viewModel));
        QCOMPARE(statusText(lastTask(*s->viewModel)), outcome);
    }

    void foldersWithLinksAndSpecialFiles_data()
    {
        QTest::addColumn<QStringList>("phoneArgs");
        QTest::addColumn<QStringList>("arrived");
        // Entries the phone must end with: a file, a folder and the file inside it.
        const QStringList regular{"a.txt", "sub/", "sub/b.txt"};
        QTest::newRow("one tar stream") << QStringList{} << regular;
        // The fallback also sends the Finder's leftovers, which the check leaves aside.
        QTest::newRow("file by file") << QStringList{"--no-folder-endpoints"}
                                      << regular + QStringList{"__MACOSX/", "__MACOSX/a.txt"};
    }

    // Links, a pipe and a socket are left out by both ways of sending and by the check alike: the
    // push passes its check, and the pipe, which would block whoever opens it, is never opened.
    void foldersWithLinksAndSpecialFiles()
    {
        QFETCH(QStringList, phoneArgs);
        QFETCH(QStringList, arrived);
        auto s = connected(phoneArgs);
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        const QString source = s->local.filePath("混合");
        writeFile(source + "/a.txt", "alpha");
        writeFile(source + "/sub/b.txt", "beta");
        // The hidden file is skipped on purpose, which the task's note reports as one hidden item.
        writeFile(source + "/.hidden", "h");
        writeFile(source + "/__MACOSX/a.txt", "mac");
        // Relative targets, so the links resolve within the folder. One points to a file and one
        // to a folder.
        QVERIFY(QFile::link("a.txt", source + "/link-to-file"));
        QVERIFY(QFile::link("sub", source + "/link-to-folder"));
        // A named pipe. Opening it for reading would block until a writer came, so any route that
        // opened it would stall the test.
        QCOMPARE(::mkfifo(QFile::encodeName(source + "/pipe").constData(), 0600), 0);
        // A UNIX socket bound to a path inside the folder leaves a socket file there. The guard
        // closes the descriptor on every exit, including a failed QVERIFY.
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(sock >= 0);
        const auto closeSocket = qScopeGuard([sock] { ::close(sock); });
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath = QFile::encodeName(source + "/socket");
        // The path must be shorter than sun_path so the zero-initialized address keeps its
        // terminating NUL after the copy.
        QVERIFY(size_t(socketPath.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        QCOMPARE(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);

        vm.pushURLs({source});
        QVERIFY(waitForQueue(vm));
        QCOMPARE(statusText(lastTask(vm)), QStringLiteral("success"));
        // 5 (alpha) + 4 (beta) + 3 (mac) = 12. The hidden file, the links, the pipe and the socket
        // add nothing.
        QCOMPARE(lastTask(vm)->size(), 5 + 4 + 3); // the leftovers count, sent or not
        // The row says what was left out on purpose.
        QCOMPARE(lastTask(vm)->note(), QStringLiteral("已跳过 1 个隐藏项"));
        QCOMPARE(vm.verificationResults().last(), QStringLiteral("混合：SHA-256 校验通过"));
        // The snapshot's keys come out sorted, so the expected list is sorted before the
        // comparison.
        arrived.sort();
        QCOMPARE(snapshot(s->phone.root() + "/混合").keys(), arrived);
    }

    // Walking a large folder happens off the GUI thread: the task shows at once and the window
    // keeps drawing until the walk is done and the push runs.
    void largeFolderIsPlannedOffTheGuiThread()
    {
        auto s = connected({});
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        const QString source = s->local.filePath("大");
        // 30 folders of 1000 empty files each, 30000 entries in all, make the walk long enough to
        // show a stall.
        for (int folder = 0; folder < 30; ++folder) {
            const QByteArray dir = QFile::encodeName(source + QStringLiteral("/d%1").arg(folder));
            QVERIFY(QDir().mkpath(QFile::decodeName(dir)));
            for (int file = 0; file < 1000; ++file) {
                const QByteArray path = dir + "/f" + QByteArray::number(file);
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                QVERIFY(fd >= 0);
                ::close(fd);
            }
        }
        // The only file with bytes, so once planning ends the task's size is exactly 1234.
        writeFile(source + "/x.bin", pattern(1234, 8));

        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 longestGap = 0;
        QTimer ticker;
        ticker.setInterval(10);
        // Fires every 10 ms while the event loop runs and records the longest gap between ticks. A
        // walk on this thread would show up as one long gap.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, clock.elapsed() - lastTick);
            lastTick = clock.elapsed();
        });
        clock.start();
        ticker.start();
        // Lets the ticker settle before the push starts.
        QTest::qWait(50);

        vm.pushURLs({source});
        QCOMPARE(vm.tasks()->count(), 1);
        TransferTask* task = lastTask(vm);
        // The task is listed at once with size 0, before the walk has counted anything.
        QCOMPARE(task->size(), 0);
        QDeadlineTimer deadline(30000);
        // Waits until the walk has set the size and the task has left the waiting state, giving up
        // after 30 s.
        while ((task->size() == 0 || task->status() == TransferTask::Status::waiting) && !deadline.hasExpired())
            QTest::qWait(5);
        ticker.stop();
        // Also counts the time since the last tick, in case the loop stalled right before the
        // ticker stopped.
        longestGap = std::max(longestGap, clock.elapsed() - lastTick);
        QCOMPARE(task->size(), 1234);
        // Planning on this thread stalled it for about 170 ms; the window's own target is 50 ms
        // (bench/responsiveness). The bound leaves room for sanitizer builds on a busy machine.
        QVERIFY2(longestGap < 100, qPrintable(QStringLiteral("the event loop stalled for %1 ms").arg(longestGap)));

        // Pushing 30000 entries may take a while, hence the longer limit.
        QVERIFY(waitForQueue(vm, 120000));
        QCOMPARE(statusText(task), QStringLiteral("success"));
        QVERIFY(QFile::exists(s->phone.root() + "/大/d29/f999"));
    }

    void verificationOutcomes()
    {
        {
            // Without digests the push still succeeds, and the report says the check was skipped.
            auto s = connected({"--no-hash"});
            QVERIFY(s);
            writeFile(s->local.filePath("a.txt"), "hello");
            s->viewModel->pushURLs({s->local.filePath("a.txt")});
            QVERIFY(waitForQueue(*s->viewModel));
            QCOMPARE(statusText(lastTask(*s->viewModel)), QStringLiteral("success"));
            QCOMPARE(s->viewModel->verificationResults().last(),
                     QStringLiteral("a.txt：手机端未提供哈希接口，已跳过校验"));
        }
        {
            // A corrupted digest fails only the check: the task itself is still reported as a
            // success.
            auto s = connected({"--fault", "/hash:corrupt-digest"});
            QVERIFY(s);
            writeFile(s->local.filePath("a.txt"), "hello");
            s->viewModel->pushURLs({s->local.filePath("a.txt")});
            QVERIFY(waitForQueue(*s->viewModel));
            QCOMPARE(statusText(lastTask(*s->viewModel)), QStringLiteral("success"));
            // The file's own digest. The local column of the report must begin with its first
            // twelve characters.
            const QString digest = QStringLiteral("2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824");
            const QRegularExpression line(
                QStringLiteral("^a\\.txt：SHA-256 校验失败（本机 %1… / 手机 (\\w{12})…）$").arg(digest.left(12)));
            const auto match = line.match(s->viewModel->verificationResults().last());
            QVERIFY2(match.hasMatch(), qPrintable(s->viewModel->verificationResults().last()));
            // The phone's prefix must differ from the local one, or the corrupted digest would not
            // have reached the report.
            QVERIFY(match.captured(1) != digest.left(12));
        }
    }

    void folderStreamIsRetriedOnce_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("outcome");
        // Matching the row names, the stream is cut once and the single retry then succeeds.
        QTest::newRow("one failure") << "/uploadTar:close@1"
                                     << "success";
        // When the stream fails twice, the task fails with the connection error and nothing
        // further is tried.
        QTest::newRow("two failures") << "/uploadTar:close@2"
                                      << "failed: 连接手机失败（无响应）";
    }

    void folderStreamIsRetriedOnce()
    {
        QFETCH(QString, fault);
        QFETCH(QString, outcome);
        auto s = connected({"--fault", fault});
        QVERIFY(s);
        writeFile(s->local.filePath("D/x.txt"), "x");
        s->viewModel->pushURLs({s->local.filePath("D")});
        QVERIFY(waitForQueue(*s->viewModel));
        QCOMPARE(statusText(lastTask(*s->viewModel)), outcome);
        // The phone is still there: a refused transfer leaves the connection alone.
        QVERIFY(s->viewModel->device());
    }

    void folderPullRetriesAndCleansUp_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("outcome");
        // Matching the row names, these two rows cut the folder download once, at different
        // points, and the retry then succeeds.
        QTest::newRow("one failure") << "/downloadFolder:close-mid:100@1"
                                     << "success";
        QTest::newRow("cut off once, in a file") << "/downloadFolder:close-mid:50000@1"
                                                 << "success";
        // Two failed attempts end the task with the connection error.
        QTest::newRow("two failures") << "/downloadFolder:close@2"
                                      << "failed: 连接手机失败（无响应）";
        // Cut off on every attempt partway through a file, the pull fails because the archive is
        // incomplete.
        QTest::newRow("cut off twice, in a file") << "/downloadFolder:close-mid:50000"
                                                  << "failed: 归档不完整";
    }

    // The local folder holds an older version of the file: a pull that fails leaves it as it was,
    // one that succeeds replaces it, and neither leaves anything else behind.
    void folderPullRetriesAndCleansUp()
    {
        QFETCH(QString, fault);
        QFETCH(QString, outcome);
        auto s = connected({"--fault", fault});
        QVERIFY(s);
        // The phone's file is 200000 bytes and the local one 16557, so a partial or mixed result
        // would show as a difference in size.
        writeFile(s->phone.root() + "/P/a.txt", pattern(200'000, 5));
        writeFile(s->local.filePath("P/a.txt"), pattern(16'557, 6));
        const auto before = snapshot(s->local.filePath("P"));
        runTask(s->viewModel->reloadRemote());
        s->viewModel->pull({phonefixture::remoteEntry(*s->viewModel, "/P/")});
        QVERIFY(waitForQueue(*s->viewModel));
        QCOMPARE(statusText(lastTask(*s->viewModel)), outcome);
        // On success the local folder matches the phone's. On failure it matches the snapshot
        // taken before the pull.
        QCOMPARE(snapshot(s->local.filePath("P")), outcome == "success" ? snapshot(s->phone.root() + "/P") : before);
        // No temporary archive is left behind in any row.
        QVERIFY(tempArchives().isEmpty());
    }

    void queueRunsOneAtATimeInOrder()
    {
        // The phone reads uploads slowly, so each push lasts long enough that overlapping runs
        // would interleave the recorded events.
        auto s = connected({"--fault", "/upload:slow-read:5"});
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        QStringList events;
        for (int i = 0; i < 3; ++i) {
            const QString path = s->local.filePath(QStringLiteral("f%1.bin").arg(i));
            writeFile(path, pattern(200 * 1024, i));
            vm.pushURLs({path});
            TransferTask* task = lastTask(vm);
            // Connected after queuing, so the first waiting state is not recorded, only the
            // changes that follow it.
            QObject::connect(task, &TransferTask::statusChanged,
                             [&events, task] { events << task->name() + " " + statusText(task); });
        }
        // A missing file fails, and does not hold up the one behind it.
        vm.pushURLs({s->local.filePath("missing.bin")});
        writeFile(s->local.filePath("after.bin"), "after");
        vm.pushURLs({s->local.filePath("after.bin")});
        QVERIFY(waitForQueue(vm));
        // The three recorded tasks each run and succeed before the next one starts.
        QCOMPARE(events, (QStringList{"f0.bin running", "f0.bin success", "f1.bin running", "f1.bin success",
                                      "f2.bin running", "f2.bin success"}));
        // Index 3 is the missing file, which fails. Index 4 is after.bin, which succeeds.
        QCOMPARE(vm.tasks()->tasks()[3]->status(), TransferTask::Status::failed);
        QCOMPARE(statusText(vm.tasks()->tasks()[4]), QStringLiteral("success"));

        // All five tasks have ended, so clearing the finished ones empties the list.
        vm.clearFinishedTasks();
        QCOMPARE(vm.tasks()->count(), 0);
    }

    void phoneGoneMidTransferEndsTheConnection()
    {
        // The slow reads keep the 4 MiB upload running long enough for the phone to be killed
        // midway.
        auto s = connected({"--fault", "/upload:slow-read:20"});
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        writeFile(s->local.filePath("big.bin"), pattern(4 * 1024 * 1024, 6));
        vm.pushURLs({s->local.filePath("big.bin")});
        TransferTask* task = lastTask(vm);
        QTRY_COMPARE_WITH_TIMEOUT(task->status(), TransferTask::Status::running, 10000);
        // Lets some bytes flow before the phone process is killed.
        QTest::qWait(300);
        s->phone.kill();
        QVERIFY(waitForQueue(vm));
        QCOMPARE(task->status(), TransferTask::Status::failed);
        // The lost phone ends the connection: there is no device, and the WiFi error message tells
        // the user to reconnect from the menu.
        QVERIFY(!vm.device());
        QCOMPARE(vm.wifiErrorMessage(),
                 QStringLiteral("WiFi 连接已断开（手机可能锁屏或退出了 Zorvane），请重新从菜单连接"));
    }

    void waitingTransfersFailAtOnceWhenThePhoneIsGone_data()
    {
        QTest::addColumn<bool>("connectAnother");
        QTest::newRow("phone gone") << false;
        QTest::newRow("another phone connected meanwhile") << true;
    }

    void waitingTransfersFailAtOnceWhenThePhoneIsGone()
    {
        QFETCH(bool, connectAnother);
        // Three 4 MiB uploads are slowed, so the second and third are still waiting when the phone
        // dies.
        auto s = connected({"--fault", "/upload:slow-read:20"});
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        QList<TransferTask*> tasks;
        for (int i = 0; i < 3; ++i) {
            const QString path = s->local.filePath(QStringLiteral("f%1.bin").arg(i));
            writeFile(path, pattern(4 * 1024 * 1024, i));
            vm.pushURLs({path});
            tasks << lastTask(vm);
        }
        QTRY_COMPARE_WITH_TIMEOUT(tasks[0]->status(), TransferTask::Status::running, 10000);
        QTest::qWait(300);
        s->phone.kill();

        PhoneProcess another;
        // In this row another phone is started and adopted before the queue has drained.
        if (connectAnother) {
            QVERIFY(another.start());
            connectAnotherPhone(vm, another);
        }
        // The clock starts only once the first task has ended, so the check measures how fast the
        // waiting tasks follow it.
        QElapsedTimer sinceFirstFailed;
        QTRY_VERIFY_WITH_TIMEOUT(tasks[0]->isFinished(), 10000);
        sinceFirstFailed.start();
        QVERIFY(waitForQueue(vm));
        // Well inside one watchdog period of the first failure: nobody waited for a dead address.
        QCOMPARE_LT(sinceFirstFailed.elapsed(), m_fast.idleLimitWiFi.count());
        QCOMPARE(tasks[0]->status(), TransferTask::Status::failed);
        // The waiting tasks never ran, and their status says they were not carried out because the
        // phone was gone.
        for (TransferTask* task : {tasks[1], tasks[2]})
            QCOMPARE(statusText(task), QStringLiteral("failed: 手机已断开，未执行此传输"));
        if (connectAnother) {
            // The new phone got nothing meant for the first one, and stays connected.
            QCOMPARE(QDir(another.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList());
            QVERIFY(vm.device());
        } else {
            // With no new phone, both the device and the transport's endpoint are cleared.
            QVERIFY(!vm.device());
            QVERIFY(!vm.wifiTransport().endpoint());
        }
    }

    void aRunningTransferStopsWhenAnotherPhoneIsConnected_data()
    {
        QTest::addColumn<QStringList>("phoneArgs");
        // Each row slows the upload its route uses, so the push is still running when the second
        // phone is adopted.
        QTest::newRow("file by file") << QStringList{"--no-folder-endpoints", "--fault", "/upload:slow-read:20"};
        QTest::newRow("one tar stream") << QStringList{"--fault", "/uploadTar:slow-read:20"};
    }

    void aRunningTransferStopsWhenAnotherPhoneIsConnected()
    {
        QFETCH(QStringList, phoneArgs);
        auto s = connected(phoneArgs);
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        for (int i = 0; i < 4; ++i)
            writeFile(s->local.filePath(QStringLiteral("Album/p%1.bin").arg(i)), pattern(1024 * 1024, i));
        vm.pushURLs({s->local.filePath("Album")});
        TransferTask* task = lastTask(vm);
        // More than a tenth of the progress ensures the folder push is under way before the
        // switch.
        QTRY_VERIFY_WITH_TIMEOUT(task->progress() > 0.1, 10000);

        PhoneProcess another;
        QVERIFY(another.start());
        connectAnotherPhone(vm, another);
        QVERIFY(waitForQueue(vm));

        // The running task stops with the message that the phone was disconnected or replaced.
        QCOMPARE(statusText(task), QStringLiteral("failed: 连接的手机已断开或已更换，此传输已停止"));
        // Nothing of the first phone's folder reached the second one, and it stays connected.
        QVERIFY(!QFileInfo::exists(another.root() + "/Album"));
        // The switch is not a lost connection: the new device stays and no WiFi error is shown.
        QVERIFY(vm.device());
        QCOMPARE(vm.wifiErrorMessage(), QString());
    }

    void phoneSpaceIsAskedBeforeEachPush()
    {
        // The figure given at connect time is stale by the time the push runs: the phone is asked.
        auto s = connected({"--storage-free", QString::number(10LL * 1024 * 1024 * 1024)});
        QVERIFY(s);
        const QString root = s->phone.root();
        const QString port = QString::number(s->phone.port());
        // The phone restarts on the same port and root with only 100 MiB free, so only a fresh
        // question before the push can see the shortage.
        s->phone.kill();
        PhoneProcess fuller;
        QVERIFY(fuller.start({"--port", port, "--storage-free", QString::number(100LL * 1024 * 1024)}, root));
        writeFile(s->local.filePath("big.bin"), QByteArray(50 * 1024 * 1024, 'x'));
        s->viewModel->pushURLs({s->local.filePath("big.bin")});
        QVERIFY(waitForQueue(*s->viewModel));
        // 50 MiB shows as 52.4 MB and 100 MiB as 104.9 MB. The file plus the 67.1 MB margin comes
        // to 119.5 MB, which is more than is free, so the push is refused.
        QCOMPARE(
            statusText(s->viewModel->tasks()->tasks()[0]),
            QStringLiteral(
                "failed: 手机可用空间不足：「big.bin」需要 52.4 MB，另需保留 67.1 MB 余量，手机仅剩 104.9 MB。请先在手机端清理空间后重试"));
        // The refusal comes before any byte is sent: the file does not exist on the phone.
        QVERIFY(!QFile::exists(root + "/big.bin"));
        // The pane's figure follows the phone's.
        QCOMPARE(s->viewModel->device()->storageFree, std::optional<qint64>(100LL * 1024 * 1024));
    }

    void computerSpaceIsCheckedWhereThePullGoes_data()
    {
        QTest::addColumn<QStringList>("phoneArgs");
        // Folder by folder the folder's size is known before anything is written; an archive
        // announces it before its first byte.
        QTest::newRow("file by file") << QStringList{"--no-folder-endpoints"};
        QTest::newRow("archive") << QStringList{};
    }

    void computerSpaceIsCheckedWhereThePullGoes()
    {
        QFETCH(QStringList, phoneArgs);
        // A small volume of our own: where the pull was asked to go. The left pane then moves
        // to a roomy folder; the check must still look at the small one.
        if (geteuid() != 0)
            QSKIP("mounting a small volume needs root");
        QTemporaryDir small;
        QVERIFY(small.isValid());
        // An 8 MiB tmpfs. A skip follows if mounting fails for any reason.
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=8m", "tmpfs", small.path()}) != 0)
            QSKIP("this machine cannot mount a small volume");
        // Unmounts on every exit, including failed checks, which happen after the mount.
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {small.path()}); });

        auto s = connected(phoneArgs);
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        // 1 MiB each, well below 8 MiB, so both failures come from the room the check asks for
        // beyond the bytes themselves.
        writeFile(s->phone.root() + "/photo.jpg", pattern(1024 * 1024, 3));
        writeFile(s->phone.root() + "/Album/a.jpg", pattern(1024 * 1024, 4));
        runTask(vm.reloadRemote());
        // The pulls are queued while the small volume is the local pane's folder. The pane then
        // moves elsewhere before they run.
        vm.openLocalDirectory(small.path());
        vm.pull({phonefixture::remoteEntry(vm, "/photo.jpg"), phonefixture::remoteEntry(vm, "/Album/")});
        vm.openLocalDirectory(s->local.path());
        QVERIFY(waitForQueue(vm));
        // Both the file and the folder pull fail the computer's disk-space check.
        for (TransferTask* task : vm.tasks()->tasks())
            QVERIFY2(statusText(task).startsWith(QStringLiteral("failed: PC 磁盘可用空间不足：「")),
                     qPrintable(statusText(task)));
        // Nothing was written on the small volume, nor in the folder the pane moved to.
        QVERIFY(QDir(small.path()).isEmpty());
        QVERIFY(!QFile::exists(s->local.filePath("photo.jpg")));
    }

    void folderPullNeedsRoomForTheFolderOnly()
    {
        // The pull lands on a volume of 200 MiB that also holds the temporary folder: 120 MiB
        // of files fit, with the safety margin, but not twice over (an archive saved first).
        if (geteuid() != 0)
            QSKIP("mounting a small volume needs root");
        // A 200 MiB tmpfs holding both the pull's target and the temporary folder.
        QTemporaryDir volume;
        QVERIFY(volume.isValid());
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=200m", "tmpfs", volume.path()}) != 0)
            QSKIP("this machine cannot mount a small volume");
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {volume.path()}); });
        auto s = connected({});
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        constexpr qint64 fileSize = 40LL * 1024 * 1024;
        // Three files of 40 MiB each, 120 MiB in total.
        for (int i = 0; i < 3; ++i)
            writeFile(s->phone.root() + QStringLiteral("/Big/part%1.bin").arg(i), pattern(fileSize, i));
        runTask(vm.reloadRemote());
        vm.openLocalDirectory(volume.path());
        const QByteArray tmpdir = qgetenv("TMPDIR");
        // TMPDIR points at the same volume, so any temporary archive competes with the folder for
        // space. The guard restores the old value on every exit.
        qputenv("TMPDIR", volume.path().toUtf8());
        const auto restoreTmpdir = qScopeGuard([&] { qputenv("TMPDIR", tmpdir); });

        const QStorageInfo storage(volume.path());
        // The volume's used bytes, counted again at each call.
        const auto used = [&] {
            QStorageInfo now(storage);
            now.refresh();
            return now.bytesTotal() - now.bytesAvailable();
        };
        const qint64 before = used();
        qint64 peak = before;
        QTimer sampler;
        // Samples the used bytes every 2 ms during the pull and keeps the highest value.
        QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, used()); });
        sampler.start(2);
        vm.pull({phonefixture::remoteEntry(vm, "/Big/")});
        QVERIFY(waitForQueue(vm));
        sampler.stop();
        QCOMPARE(statusText(vm.tasks()->tasks()[0]), QStringLiteral("success"));
        QCOMPARE(vm.verificationResults().last(), QStringLiteral("Big：SHA-256 校验通过"));
        // The folder and at most one more file's worth (a file is whole before the next starts).
        QVERIFY2(peak - before <= 4 * fileSize + 1024 * 1024, qPrintable(QString::number(peak - before)));
        // No hidden or plain file matching qvx-pull-* is left on the volume.
        QVERIFY(QDir(volume.path()).entryList({"qvx-pull-*"}, QDir::Files | QDir::Hidden).isEmpty());
    }

    void panesAreNotRelistedAfterEveryTransferOfABatch()
    {
        auto s = connected({});
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        QStringList paths;
        // 30 small files, each queued as its own task.
        for (int i = 0; i < 30; ++i) {
            paths << s->local.filePath(QStringLiteral("n%1.txt").arg(i));
            writeFile(paths.last(), QByteArray::number(i));
        }
        vm.reloadLocalDirectory();
        // Each model reset counts as one listing of that pane.
        QSignalSpy remoteListings(vm.remoteItems(), &QAbstractItemModel::modelReset);
        QSignalSpy localListings(vm.localItems(), &QAbstractItemModel::modelReset);
        QElapsedTimer batch;
        batch.start();
        vm.pushURLs(paths);
        QVERIFY(waitForQueue(vm));
        for (TransferTask* task : vm.tasks()->tasks())
            QCOMPARE(statusText(task), QStringLiteral("success"));
        // At most one listing a second while transfers wait behind, and one after the last.
        const qsizetype allowed = std::min<qsizetype>(batch.elapsed() / 1000 + 2, 29);
        QVERIFY2(remoteListings.count() <= allowed, qPrintable(QString::number(remoteListings.count())));
        QVERIFY2(localListings.count() <= allowed, qPrintable(QString::number(localListings.count())));
        // The last listing came after the last transfer: every pushed file shows.
        QCOMPARE(vm.remoteItems()->count(), 30);
    }

    void phoneSpaceIsCheckedBeforeSending()
    {
        // The phone reports 100 MiB free when it connects.
        auto s = connected({"--storage-free", QString::number(100LL * 1024 * 1024)});
        QVERIFY(s);
        writeFile(s->local.filePath("big.bin"), QByteArray(50 * 1024 * 1024, 'x'));
        writeFile(s->local.filePath("empty.bin"), "");
        // The empty file is queued after the big one, which is refused.
        s->viewModel->pushURLs({s->local.filePath("big.bin"), s->local.filePath("empty.bin")});
        QVERIFY(waitForQueue(*s->viewModel));
        QCOMPARE(
            statusText(s->viewModel->tasks()->tasks()[0]),
            QStringLiteral(
                "failed: 手机可用空间不足：「big.bin」需要 52.4 MB，另需保留 67.1 MB 余量，手机仅剩 104.9 MB。请先在手机端清理空间后重试"));
        QVERIFY(!QFile::exists(s->phone.root() + "/big.bin"));
        // The empty file still succeeds, so one refused task does not block the ones queued behind
        // it.
        QCOMPARE(statusText(s->viewModel->tasks()->tasks()[1]), QStringLiteral("success"));
    }

    void pushGoesWhereItWasAsked()
    {
        // Slow reads keep first.bin running while the remote pane moves on.
        auto s = connected({"--fault", "/upload:slow-read:5"});
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        QDir().mkpath(s->phone.root() + "/A");
        QDir().mkpath(s->phone.root() + "/B");
        runTask(vm.reloadRemote());
        writeFile(s->local.filePath("first.bin"), pattern(300 * 1024, 7));
        writeFile(s->local.filePath("second.bin"), "2");
        // The pushes are queued while /A is open in the pane.
        runTask(vm.goRemoteTo("/A"));
        vm.pushURLs({s->local.filePath("first.bin"), s->local.filePath("second.bin")});
        // Moving the pane to /B before the queue drains must not redirect either push.
        runTask(vm.goRemoteTo("/B"));
        QVERIFY(waitForQueue(vm));
        QVERIFY(QFile::exists(s->phone.root() + "/A/first.bin"));
        QVERIFY(QFile::exists(s->phone.root() + "/A/second.bin"));
        // Both files are in /A, and /B stays empty.
        QVERIFY(QDir(s->phone.root() + "/B").isEmpty());
    }

    void namesFromThePhoneNeverLeaveTheFolder_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file entry") << "file"
                                    << "「../../escaped.txt」不安全";
        QTest::newRow("fallback listing") << "listing"
                                          << "「../../escaped.txt」不安全";
        QTest::newRow("folder archive") << "archive"
                                        << "归档内含非法路径：../../escaped.txt";
    }

    // A peer that names things outside the chosen folder: in the entry itself, in the listing of
    // the file-by-file fallback, or inside the folder archive.
    void namesFromThePhoneNeverLeaveTheFolder()
    {
        QFETCH(QString, route);
        QFETCH(QString, expected);
        // A listing in the fallback's format whose single entry climbs two levels up.
        const QByteArray listing = R"([{"name":"../../escaped.txt","isDirectory":false,"size":4}])";
        // A single tar entry of type '0' carrying four bytes under the climbing name, followed by
        // the closing blocks.
        const QByteArray archive =
            ArchiveTestKit::rawEntry("../../escaped.txt", '0', "evil") + ArchiveTestKit::endBlocks();
        // The answers are served in order. Each route adds the replies its pull asks for between
        // the first two answers and the final info answer.
        QList<RawPeer::Script> scripts{RawPeer::infoAnswer(), RawPeer::answer(200, "[]")};
        if (route == "listing")
            scripts << RawPeer::answer(404, "") << RawPeer::answer(200, listing) << RawPeer::answer(200, "evil");
        if (route == "archive")
            // The archive, asked once: its names would be the same the second time.
            scripts << RawPeer::answer(200, archive);
        scripts << RawPeer::infoAnswer();
        RawPeer peer;
        peer.setScripts(scripts);

        // No phone process here: the view model talks only to the scripted peer.
        MacViewModel vm(m_fast);
        WiFiDeviceInfo info;
        info.id = "evil";
        info.endpoint = NetworkEndpoint::hostAndPort("127.0.0.1", peer.port());
        const DeviceInfo device = runTask(vm.wifiTransport().connect(info, std::nullopt, false));
        runTask(vm.adoptConnection(device, false));
        QTemporaryDir outer;
        // The target lies two levels below outer, so a name that climbs two levels would come out
        // inside or next to outer.
        const QString inner = outer.filePath("a/b");
        QDir().mkpath(inner);
        vm.openLocalDirectory(inner);

        TransferEntry entry;
        entry.source = TransferEntry::Source::device;
        if (route == "file") {
            // The file route puts the climbing path in the entry's own id and name.
            entry.id = "/../../escaped.txt";
            entry.name = "../../escaped.txt";
            entry.size = 4;
        } else {
            // The other routes pull a normal-looking folder, and the climbing name comes from the
            // peer's answers.
            entry.id = "/dir/";
            entry.name = "dir";
            entry.isDirectory = true;
        }
        vm.pull({entry});
        QVERIFY(waitForQueue(vm));
        const QString text = statusText(lastTask(vm));
        // Each route fails, and its message names the offending path.
        QVERIFY2(text.startsWith("failed: ") && text.contains(expected), qPrintable(text));
        QVERIFY(!QFile::exists(outer.path() + "/../escaped.txt"));
        const QStringList written = snapshot(outer.path()).keys();
        // No name anywhere under outer contains "escaped", so nothing was written at any level.
        QVERIFY2(!written.join(' ').contains("escaped"), qPrintable(written.join(' ')));
        QVERIFY(tempArchives().isEmpty());
    }
};

// Runs the class under a non-GUI application object with QTest's own main.
QTEST_GUILESS_MAIN(TransfersTest)
#include "tst_transfers.moc"

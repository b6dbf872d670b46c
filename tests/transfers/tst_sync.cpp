#include "phonefixture.h"
#include "transferfixture.h"

#include "scopedsettings.h"
#include "taskrunner.h"

#include "app/macviewmodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace std::chrono_literals;
using namespace transferfixture;
using FolderSync::Direction;

Q_DECLARE_METATYPE(FolderSync::Direction)

namespace {

// The requests the stand-in logged since the last call, as "METHOD /endpoint" (query left off).
QStringList newRequests(PhoneProcess& phone)
{
    static const QRegularExpression line(QStringLiteral("^(GET|POST) (/[^? ]*)"), QRegularExpression::MultilineOption);
    QStringList requests;
    const QString log = QString::fromUtf8(phone.standardError());
    for (auto it = line.globalMatch(log); it.hasNext();) {
        const auto match = it.next();
        requests << match.captured(1) + QLatin1Char(' ') + match.captured(2);
    }
    return requests;
}

QMap<QString, QByteArray> visibleItems(QMap<QString, QByteArray> tree)
{
    tree.removeIf(
        [](const auto& item) { return item.key().startsWith(QLatin1Char('.')) || item.key().contains("/."); });
    return tree;
}

QStringList without(QStringList requests, const QString& endpoint)
{
    requests.removeAll(endpoint);
    return requests;
}

ino_t inodeOf(const QString& path)
{
    struct stat st
    { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Syncing a folder: only what is missing or different travels, the receiving side's extra files
// are reported and removed only when asked and only after a passing check, and a failure anywhere
// leaves both sides whole.
class SyncTest : public QObject
{
    Q_OBJECT

private:
    ScopedSettings m_settings;
    QTemporaryDir m_temp;
    TransportTimings m_timings{5000ms, 5000ms, 200ms, 30000ms, 100ms};

    struct Sides
    {
        QString local; // "Album" on this computer
        QString phone; // "Album" in the stand-in's cabin
        QString sending;
        QString receiving;
    };

    static Sides sidesOf(PhoneUnderTest& s, Direction direction)
    {
        Sides sides{s.local.filePath("Album"), s.phone.root() + "/Album", {}, {}};
        sides.sending = direction == Direction::toPhone ? sides.local : sides.phone;
        sides.receiving = direction == Direction::toPhone ? sides.phone : sides.local;
        return sides;
    }

    static TransferTask* sync(MacViewModel& vm, Direction direction, const Sides& sides, bool removeExtras)
    {
        vm.syncFolder(direction, sides.local, "/Album", removeExtras);
        TransferTask* task = lastTask(vm);
        waitForQueue(vm);
        return task;
    }

    static void addDirections()
    {
        QTest::addColumn<Direction>("direction");
        QTest::newRow("to the phone") << Direction::toPhone;
        QTest::newRow("to the computer") << Direction::toComputer;
    }

private slots:
    void initTestCase() { qputenv("TMPDIR", m_temp.path().toUtf8()); }

    void unchangedFolderSendsNothingTheSecondTime()
    {
        auto s = connectedPhone(m_timings, {"--verbose"});
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        const Sides sides = sidesOf(*s, Direction::toPhone);
        writeFile(sides.local + "/a.bin", pattern(300000, 1));
        writeFile(sides.local + "/照片/b.jpg", pattern(1000, 2));
        writeFile(sides.local + "/照片/空.txt", {});

        // The first time the phone has no such folder: everything goes, as one archive.
        TransferTask* first = sync(vm, Direction::toPhone, sides, false);
        QCOMPARE(statusText(first), QStringLiteral("success"));
        QCOMPARE(snapshot(sides.phone), snapshot(sides.local));
        QVERIFY(newRequests(s->phone).contains("POST /uploadTar"));

        TransferTask* second = sync(vm, Direction::toPhone, sides, false);
        QCOMPARE(statusText(second), QStringLiteral("success"));
        QCOMPARE(second->summary(), QStringLiteral("已发送 0 个文件（0 字节），3 个已相同，节省 301 KB"));
        QCOMPARE(vm.verificationResults().last(), QStringLiteral("Album：SHA-256 校验通过"));
        // Only the digests were asked for (and the listing of the open folder refreshed).
        QCOMPARE(without(newRequests(s->phone), "GET /list"), QStringList{"GET /hashTree"});
        QCOMPARE(second->directionText(), QStringLiteral("同步到手机"));
    }

    void sendsOnlyWhatDiffersAndRemovesExtrasOnlyWhenAsked_data()
    {
        QTest::addColumn<Direction>("direction");
        QTest::addColumn<QStringList>("phoneArgs");
        QTest::addColumn<QStringList>("requests"); // what the sync asks of the phone, listings left out
        QTest::newRow("to the phone") << Direction::toPhone << QStringList{}
                                      << QStringList{"GET /hashTree", "GET /info", "POST /uploadTar", "GET /hash",
                                                     "GET /hash"};
        // Without the archive endpoint the two files go one by one, after their folders.
        QTest::newRow("to the phone, file by file")
            << Direction::toPhone << QStringList{"--no-folder-endpoints"}
            << QStringList{"GET /hashTree", "GET /info",    "POST /uploadTar", "POST /mkdir", "POST /mkdir",
                           "POST /mkdir",   "POST /upload", "POST /upload",    "GET /hash",   "GET /hash"};
        QTest::newRow("to the computer") << Direction::toComputer
                                         << QStringList{}
                                         // Each file is checked on arrival against the tree the comparison read.
                                         << QStringList{"GET /hashTree", "GET /download", "GET /download"};
    }

    // Both sides hold the same a.txt, b.txt and sub/c.txt; then the sending side changes a.txt,
    // adds new.txt and deletes b.txt.
    void sendsOnlyWhatDiffersAndRemovesExtrasOnlyWhenAsked()
    {
        QFETCH(Direction, direction);
        QFETCH(QStringList, phoneArgs);
        auto s = connectedPhone(m_timings, phoneArgs + QStringList{"--verbose"});
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        const Sides sides = sidesOf(*s, direction);
        for (const QString& root : {sides.local, sides.phone}) {
            writeFile(root + "/a.txt", "old a");
            writeFile(root + "/b.txt", "b");
            writeFile(root + "/sub/c.txt", pattern(200000, 3));
        }
        writeFile(sides.sending + "/a.txt", "new a, longer");
        writeFile(sides.sending + "/sub/new.txt", "new");
        QVERIFY(QFile::remove(sides.sending + "/b.txt"));
        const ino_t untouched = inodeOf(sides.receiving + "/sub/c.txt");
        newRequests(s->phone);

        TransferTask* task = sync(vm, direction, sides, false);
        QCOMPARE(statusText(task), QStringLiteral("success"));
        const QString extraSide = direction == Direction::toPhone ? "手机端" : "电脑端";
        QCOMPARE(task->summary(),
                 QStringLiteral("已发送 2 个文件（16 字节），1 个已相同，节省 200 KB；%1多出 1 个（如 b.txt），未删除")
                     .arg(extraSide));
        QCOMPARE(contentOf(sides.receiving + "/a.txt"), QByteArray("new a, longer"));
        QCOMPARE(contentOf(sides.receiving + "/sub/new.txt"), QByteArray("new"));
        QCOMPARE(contentOf(sides.receiving + "/b.txt"), QByteArray("b"));
        // The file that was the same was not written again.
        QCOMPARE(inodeOf(sides.receiving + "/sub/c.txt"), untouched);
        QTEST(without(newRequests(s->phone), "GET /list"), "requests");

        TransferTask* removing = sync(vm, direction, sides, true);
        QCOMPARE(statusText(removing), QStringLiteral("success"));
        QCOMPARE(
            removing->summary(),
            QStringLiteral("已发送 0 个文件（0 字节），3 个已相同，节省 200 KB；已删除%1多出的 1 个").arg(extraSide));
        QVERIFY(!QFileInfo::exists(sides.receiving + "/b.txt"));
        QCOMPARE(snapshot(sides.receiving), snapshot(sides.sending));
    }

    void extrasStayWhenTheCheckFails_data() { addDirections(); }

    // The phone reports wrong digests (for single files after a push; in its tree, which a fetch
    // is checked against): what was sent does not check out, so nothing may be removed, and a
    // fetched file that fails is not put in place.
    void extrasStayWhenTheCheckFails()
    {
        QFETCH(Direction, direction);
        const bool toPhone = direction == Direction::toPhone;
        auto s = connectedPhone(m_timings, {"--fault", toPhone ? "/hash:corrupt-digest" : "/hashTree:corrupt-digest"});
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        const Sides sides = sidesOf(*s, direction);
        writeFile(sides.sending + "/a.txt", "a");
        writeFile(sides.receiving + "/extra.txt", "extra");

        TransferTask* task = sync(vm, direction, sides, true);
        if (toPhone) {
            QCOMPARE(statusText(task), QStringLiteral("success"));
        } else {
            QVERIFY2(statusText(task).startsWith("failed: 有文件未通过 SHA-256 校验（"), qPrintable(statusText(task)));
            QVERIFY(statusText(task).endsWith("），电脑上原来的版本保持不变"));
            QVERIFY(!QFileInfo::exists(sides.receiving + "/a.txt"));
        }
        QVERIFY2(vm.verificationResults().last().startsWith("Album：SHA-256 校验失败"),
                 qPrintable(vm.verificationResults().last()));
        QVERIFY2(task->summary().endsWith("多出 1 个（如 extra.txt），校验未通过，未删除"),
                 qPrintable(task->summary()));
        QCOMPARE(contentOf(sides.receiving + "/extra.txt"), QByteArray("extra"));
    }

    void phoneWithoutDigestsCannotCompare_data() { addDirections(); }

    void phoneWithoutDigestsCannotCompare()
    {
        QFETCH(Direction, direction);
        auto s = connectedPhone(m_timings, {"--no-hash"});
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        const Sides sides = sidesOf(*s, direction);
        writeFile(sides.sending + "/a.txt", "new a");
        writeFile(sides.receiving + "/a.txt", "a");
        const auto localBefore = snapshot(s->local.path());
        const auto phoneBefore = snapshot(s->phone.root());

        TransferTask* task = sync(vm, direction, sides, true);
        const bool toPhone = direction == Direction::toPhone;
        QCOMPARE(statusText(task),
                 QStringLiteral("failed: 手机端未提供哈希接口，无法比较两边的文件，同步没有进行；可改为完整%1")
                     .arg(toPhone ? "推送" : "拉取"));
        QCOMPARE(task->followUpTitle(), toPhone ? QStringLiteral("完整推送") : QStringLiteral("完整拉取"));
        QCOMPARE(snapshot(s->local.path()), localBefore);
        QCOMPARE(snapshot(s->phone.root()), phoneBefore);

        // The ordinary transfer, offered on the row, sends the folder whole.
        vm.followUpTask(task->idText());
        TransferTask* full = lastTask(vm);
        QVERIFY(full != task);
        QVERIFY(waitForQueue(vm));
        QCOMPARE(statusText(full), QStringLiteral("success"));
        QVERIFY(!full->isSync());
        QCOMPARE(contentOf(sides.receiving + "/a.txt"), QByteArray("new a"));
        QCOMPARE(task->followUpTitle(), QString());
    }

    void phoneGoneMidSyncLeavesBothSidesWhole_data()
    {
        QTest::addColumn<Direction>("direction");
        QTest::addColumn<QStringList>("phoneArgs");
        QTest::newRow("to the phone") << Direction::toPhone << QStringList{"--fault", "/uploadTar:slow-read:20"};
        QTest::newRow("to the computer") << Direction::toComputer
                                         << QStringList{"--fault", "/download:stall-mid:300000"};
    }

    // The receiving side holds an older big.bin and a file of its own; the phone goes away while
    // the new big.bin travels, with removal asked for.
    void phoneGoneMidSyncLeavesBothSidesWhole()
    {
        QFETCH(Direction, direction);
        QFETCH(QStringList, phoneArgs);
        auto s = connectedPhone(m_timings, phoneArgs);
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        const Sides sides = sidesOf(*s, direction);
        writeFile(sides.sending + "/big.bin", pattern(4 * 1024 * 1024, 1));
        writeFile(sides.receiving + "/big.bin", pattern(1000, 2));
        writeFile(sides.receiving + "/mine.txt", "mine");
        const auto localBefore = snapshot(s->local.path());

        vm.syncFolder(direction, sides.local, "/Album", true);
        TransferTask* task = lastTask(vm);
        QTRY_VERIFY_WITH_TIMEOUT(task->progress() > 0.01, 10000);
        s->phone.kill();
        QVERIFY(waitForQueue(vm));
        QVERIFY2(task->status() == TransferTask::Status::failed, qPrintable(statusText(task)));
        QVERIFY(!task->failureMessage().isEmpty());
        QCOMPARE(task->followUpTitle(), QStringLiteral("继续"));
        QVERIFY(task->summary().isEmpty());
        // Nothing removed, nothing half-written in place of the old file.
        QCOMPARE(contentOf(sides.receiving + "/mine.txt"), QByteArray("mine"));
        QCOMPARE(contentOf(sides.receiving + "/big.bin"), pattern(1000, 2));
        QCOMPARE(snapshot(s->local.path()), localBefore);
    }

    void resumingAFailedFolderTransferSendsWhatIsMissing_data()
    {
        QTest::addColumn<Direction>("direction");
        QTest::addColumn<QStringList>("phoneArgs");
        QTest::addColumn<bool>("cancelled");
        // The first upload is read slowly and cancelled by the user part way.
        QTest::newRow("cancelled push") << Direction::toPhone << QStringList{"--fault", "/uploadTar:slow-read:20@1"}
                                        << true;
        // Both attempts of the folder archive break off part way; later requests go through.
        QTest::newRow("broken pull") << Direction::toComputer
                                     << QStringList{"--fault", "/downloadFolder:close-mid:700000@2"} << false;
    }

    void resumingAFailedFolderTransferSendsWhatIsMissing()
    {
        QFETCH(Direction, direction);
        QFETCH(QStringList, phoneArgs);
        QFETCH(bool, cancelled);
        auto s = connectedPhone(m_timings, phoneArgs);
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        const Sides sides = sidesOf(*s, direction);
        for (int i = 0; i < 6; ++i)
            writeFile(sides.sending + QStringLiteral("/f%1.bin").arg(i), pattern(300000, i));
        runTask(vm.reloadRemote());

        if (direction == Direction::toPhone)
            vm.pushURLs({sides.local});
        else
            vm.pull({phonefixture::remoteEntry(vm, "/Album/")});
        TransferTask* failed = lastTask(vm);
        if (cancelled) {
            // Once the phone has two files whole.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(sides.phone + "/f1.bin"), 20000);
            vm.cancelTask(failed->idText());
        }
        QVERIFY(waitForQueue(vm));
        QVERIFY2(failed->status() == TransferTask::Status::failed, qPrintable(statusText(failed)));
        QCOMPARE(failed->followUpTitle(), QStringLiteral("继续"));

        vm.followUpTask(failed->idText());
        TransferTask* resumed = lastTask(vm);
        QVERIFY(resumed != failed);
        QVERIFY(resumed->isSync());
        QCOMPARE(failed->followUpTitle(), QString());
        QVERIFY(waitForQueue(vm));
        QCOMPARE(statusText(resumed), QStringLiteral("success"));
        // (The stand-in drops the cancelled upload's hidden part file in its own time.)
        QCOMPARE(visibleItems(snapshot(sides.receiving)), snapshot(sides.sending));
        // The files that had arrived whole before the break did not travel again.
        QVERIFY2(!resumed->summary().contains("，0 个已相同"), qPrintable(resumed->summary()));
    }

    // Cancelled while the two sides are compared: at once, nothing sent, and the row offers to
    // take it up again.
    void cancelWhileComparing()
    {
        auto s = connectedPhone(m_timings, {"--fault", "/hashTree:silent"});
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        const Sides sides = sidesOf(*s, Direction::toPhone);
        writeFile(sides.local + "/a.txt", "a");
        vm.syncFolder(Direction::toPhone, sides.local, "/Album", false);
        TransferTask* task = lastTask(vm);
        QTRY_COMPARE_WITH_TIMEOUT(task->stage(), QStringLiteral("比较中…"), 5000);
        vm.cancelTask(task->idText());
        QVERIFY(waitForQueue(vm, 1500));
        QCOMPARE(statusText(task), QStringLiteral("failed: 已取消"));
        QCOMPARE(task->stage(), QString());
        QCOMPARE(task->followUpTitle(), QStringLiteral("继续"));
        QVERIFY(!QFileInfo::exists(sides.phone));
    }

    void linksAndPipesOnTheComputerAreLeftAlone_data()
    {
        QTest::addColumn<bool>("pipe");
        QTest::addColumn<QString>("named"); // what the failure names, below the local folder
        QTest::addColumn<QString>("because");
        QTest::newRow("a linked folder on the way") << false << "/sub"
                                                    << "是符号链接，不会经由它写入";
        QTest::newRow("a pipe in the file's place") << true << "/sub/c.txt"
                                                    << "是特殊文件，同步不会替换它";
    }

    // A pulled file is never written through a link to somewhere else, nor in place of a pipe
    // (which a write would block on).
    void linksAndPipesOnTheComputerAreLeftAlone()
    {
        QFETCH(bool, pipe);
        QFETCH(QString, named);
        QFETCH(QString, because);
        auto s = connectedPhone(m_timings, {});
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        const Sides sides = sidesOf(*s, Direction::toComputer);
        QTemporaryDir outside;
        writeFile(outside.filePath("c.txt"), "outside");
        QDir().mkpath(sides.local + "/sub");
        if (pipe) {
            QCOMPARE(::mkfifo(QFile::encodeName(sides.local + "/sub/c.txt").constData(), 0600), 0);
        } else {
            QVERIFY(QDir(sides.local).removeRecursively());
            QDir().mkpath(sides.local);
            QVERIFY(QFile::link(outside.path(), sides.local + "/sub"));
        }
        writeFile(sides.phone + "/sub/c.txt", "from the phone");

        TransferTask* task = sync(vm, Direction::toComputer, sides, false);
        // The local item is named as what stood in the way.
        QCOMPARE(statusText(task), "failed: 本机「" + sides.local + named + "」" + because
                                       + (pipe ? QString() : QStringLiteral("，已停止")));
        QCOMPARE(contentOf(outside.filePath("c.txt")), QByteArray("outside"));
        QCOMPARE(QFileInfo(sides.local + "/sub/c.txt").isFile(), !pipe);
    }
};

QTEST_GUILESS_MAIN(SyncTest)
#include "tst_sync.moc"

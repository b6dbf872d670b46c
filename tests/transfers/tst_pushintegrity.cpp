#include "transferfixture.h"

#include "scopedsettings.h"

#include "app/macviewmodel.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using namespace transferfixture;

namespace {

// What the user does to the file while it is on its way.
enum class Change { grow, shrink, rewriteInPlace, remove };

void change(const QString& path, Change what)
{
    if (what == Change::remove) {
        QVERIFY(QFile::remove(path));
        return;
    }
    if (what == Change::shrink) {
        QVERIFY(QFile::resize(path, 1000));
        return;
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    file.seek(what == Change::grow ? file.size() : 0);
    file.write("changed");
    // A time of its own, however coarse the file system's clock.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
}

} // namespace

Q_DECLARE_METATYPE(Change)

// What goes to the phone is the file as it was when its push began, or nothing at all: a file that
// changes on the way fails its push with a text that says so, and a file deleted on the way is
// still checked against the bytes that went out.
class PushIntegrityTest : public QObject
{
    Q_OBJECT

private:
    ScopedSettings m_settings;
    TransportTimings m_timings{5000ms, 5000ms, 200ms, 30000ms, 100ms};
    // The phone reads uploads slowly (8 MB/s), so there is time to change a file while it travels.
    const QStringList m_slowPhone{"--fault", "/upload:slow-read:2", "--fault", "/uploadTar:slow-read:2"};

    static void addChanges()
    {
        QTest::addColumn<Change>("what");
        QTest::addColumn<bool>("fails");
        QTest::newRow("grows") << Change::grow << true;
        QTest::newRow("shrinks") << Change::shrink << true;
        QTest::newRow("is written to") << Change::rewriteInPlace << true;
        QTest::newRow("is deleted") << Change::remove << false;
    }

private slots:
    void fileChangedWhileItIsPushed_data() { addChanges(); }

    void fileChangedWhileItIsPushed()
    {
        QFETCH(Change, what);
        QFETCH(bool, fails);
        auto s = connectedPhone(m_timings, m_slowPhone);
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        const QString path = s->local.filePath("视频.mp4");
        // Larger than what the connection's buffers take ahead of the phone's reading, so most of
        // it is still to be read when it changes.
        const QByteArray original = pattern(32 << 20, 1);
        writeFile(path, original);
        vm.pushURLs({path});
        TransferTask* task = lastTask(vm);
        QTRY_VERIFY_WITH_TIMEOUT(task->progress() > 0.05, 10000);
        change(path, what);
        QVERIFY(waitForQueue(vm));

        if (fails) {
            QCOMPARE(statusText(task),
                     "failed: 本机文件「" + path + "」在推送过程中被改动，推送未完成；请等它不再变化后重新推送");
            // Never more than the planned bytes: the phone's copy, if it kept one, is no longer
            // than the file was.
            QVERIFY(snapshot(s->phone.root()).value("视频.mp4").size() <= original.size());
        } else {
            // The bytes that went out are what the check reads: the phone's copy is checked and whole.
            QCOMPARE(statusText(task), QStringLiteral("success"));
            QCOMPARE(vm.verificationResults().last(), QStringLiteral("视频.mp4：SHA-256 校验通过"));
            QCOMPARE(snapshot(s->phone.root()).value("视频.mp4"), original);
        }
    }

    void fileInAFolderChangedWhileItIsPushed_data() { addChanges(); }

    void fileInAFolderChangedWhileItIsPushed()
    {
        QFETCH(Change, what);
        QFETCH(bool, fails);
        auto s = connectedPhone(m_timings, m_slowPhone);
        QVERIFY(s);
        MacViewModel& vm = *s->viewModel;
        const QString path = s->local.filePath("相册/b.jpg");
        writeFile(s->local.filePath("相册/a.jpg"), pattern(256 << 10, 1));
        writeFile(path, pattern(32 << 20, 2));
        vm.pushURLs({s->local.filePath("相册")});
        TransferTask* task = lastTask(vm);
        // Past a.jpg: b.jpg is being read.
        QTRY_VERIFY_WITH_TIMEOUT(task->progress() > 0.05, 10000);
        change(path, what);
        QVERIFY(waitForQueue(vm));
        if (fails)
            QCOMPARE(statusText(task),
                     "failed: 本机文件「" + path + "」在推送过程中被改动，推送未完成；请等它不再变化后重新推送");
        else
            QCOMPARE(statusText(task), QStringLiteral("success"));
    }
};

QTEST_MAIN(PushIntegrityTest)
#include "tst_pushintegrity.moc"

/*
 * Exercises the phone-side file operations (create folder, rename, copy or move, remove) without a
 * view. Each test runs against a phone process started fresh in init() and a Wi-Fi transport
 * connected to it. Each test checks both the returned Outcome and the files left under the phone's
 * root folder. init() must start the process and finish connecting before it builds the operations
 * object on the transport, and cleanup() destroys them in reverse order. Entries are built by
 * phoneEntry as device entries, so folder ids carry a trailing slash.
 */
#include "transfers/remotefileoperations.h"

#include "phoneprocess.h"
#include "scopedsettings.h"
#include "taskrunner.h"

#include "transport/networkendpoint.h"
#include "transport/wifitransport.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

using Outcome = RemoteFileOperations::Outcome;

// Shapes an entry as the phone's listing would. For "/dir" with isDirectory true the id becomes
// "/dir/" and the name "dir"; for "/相册/a.jpg" the id stays the path and the name is "a.jpg".
TransferEntry phoneEntry(const QString& path, bool isDirectory)
{
    TransferEntry entry;
    entry.id = isDirectory ? path + QLatin1Char('/') : path;
    entry.name = path.section(QLatin1Char('/'), -1);
    entry.isDirectory = isDirectory;
    entry.source = TransferEntry::Source::device;
    return entry;
}

void makeFile(const QString& path, const QByteArray& bytes = "x")
{
    // section(0, -2) drops the last segment, so ".../相册/a.jpg" creates ".../相册" first and nested
    // paths need no separate mkdir.
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    // QVERIFY returns from this void helper when the open fails, so nothing is written and the
    // test is marked failed.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// The phone-side operations without a view: each entry of a batch on its own, every failure told
// with the entry's name, and nothing thrown.
class RemoteFileOperationsTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_phone = std::make_unique<PhoneProcess>();
        // The process must be listening before the transport can connect to its host and port
        // below.
        QVERIFY2(m_phone->start(), qPrintable(m_phone->errorText()));
        m_transport = std::make_unique<WiFiTransport>();
        WiFiDeviceInfo info;
        info.id = QStringLiteral("phone");
        info.name = QStringLiteral("测试机");
        info.endpoint = NetworkEndpoint::hostAndPort(m_phone->host(), m_phone->port());
        // runTask waits for the connection, so the operations object is only ever built on a
        // connected transport.
        runTask(m_transport->connect(info, std::nullopt, false));
        m_operations = std::make_unique<RemoteFileOperations>(*m_transport);
    }

    void cleanup()
    {
        // Reverse order of creation: the operations object goes before the transport it was built
        // on, and the transport before the process it talks to.
        m_operations.reset();
        m_transport.reset();
        m_phone.reset();
    }

    void namesThatCannotBeUsedSendNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("failure");
        // Two spaces, not an empty string: the name is trimmed before it is judged empty.
        QTest::newRow("empty") << "  "
                               << "名称不能为空";
        QTest::newRow("slash") << "a/b"
                               << "名称不能包含「/」";
        QTest::newRow("dot") << "."
                             << "名称不能是「.」或「..」";
        QTest::newRow("dot dot") << ".."
                                 << "名称不能是「.」或「..」";
    }

    void namesThatCannotBeUsedSendNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, failure);
        // The file gives rename something real to act on. The final listing shows that neither
        // refused call created or renamed anything, so the root still holds only a.txt.
        makeFile(m_phone->root() + "/a.txt");
        const Outcome made = runTask(m_operations->createFolder("/", name));
        // Exactly one failure is expected, the refusal of the name itself.
        QCOMPARE(made.failures, QStringList{failure});
        const Outcome renamed = runTask(m_operations->rename(phoneEntry("/a.txt", false), name));
        QCOMPARE(renamed.failures, QStringList{failure});
        QCOMPARE(QDir(m_phone->root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"a.txt"});
    }

    void folderAndRename()
    {
        makeFile(m_phone->root() + "/相册/a.jpg");
        // The padded name is trimmed, so the folder made is "新建".
        QVERIFY(runTask(m_operations->createFolder("/相册", " 新建 ")).succeeded());
        QVERIFY(QFileInfo(m_phone->root() + "/相册/新建").isDir());
        // Renamed where it is, and a rename to its own name asks nothing.
        QVERIFY(runTask(m_operations->rename(phoneEntry("/相册/a.jpg", false), "b.jpg")).succeeded());
        QVERIFY(QFileInfo(m_phone->root() + "/相册/b.jpg").isFile());
        QVERIFY(runTask(m_operations->rename(phoneEntry("/相册/b.jpg", false), "b.jpg")).succeeded());
        // A folder that exists already is the phone's refusal, told.
        const Outcome again = runTask(m_operations->createFolder("/相册", "新建"));
        QVERIFY(!again.succeeded());
        // An existing target is reported with the generic kind, not a more specific one.
        QCOMPARE(again.kind, ErrorKind::other);
    }

    // One refused entry does not stop the rest, and each failure names its entry.
    void batchesGoOnPastAFailure()
    {
        makeFile(m_phone->root() + "/a.txt");
        makeFile(m_phone->root() + "/dir/inner.txt");
        makeFile(m_phone->root() + "/c.txt");
        // Failures are expected in entry order: the second entry "dir" is refused first, then the
        // third, which does not exist.
        const QList<TransferEntry> entries = {phoneEntry("/a.txt", false), phoneEntry("/dir", true),
                                              phoneEntry("/gone.txt", false), phoneEntry("/c.txt", false)};

        // false copies rather than moves. Copying "/dir" into itself is refused, while a.txt and
        // c.txt are copied in and their originals stay.
        const Outcome copied = runTask(m_operations->place(entries, "/dir", false));
        QCOMPARE(copied.failures.size(), 2);
        QVERIFY2(copied.failures[0].startsWith("dir：目标不能是自身或其子目录"), qPrintable(copied.text()));
        QVERIFY2(copied.failures[1].startsWith("gone.txt："), qPrintable(copied.text()));
        QVERIFY(QFileInfo(m_phone->root() + "/dir/a.txt").isFile());
        QVERIFY(QFileInfo(m_phone->root() + "/dir/c.txt").isFile());
        QVERIFY(QFileInfo(m_phone->root() + "/a.txt").isFile());

        // The same list removed: /dir now holds inner.txt plus the two copies and goes whole. Only
        // the missing file fails, which leaves the root empty.
        const Outcome removed = runTask(m_operations->remove(entries));
        QCOMPARE(removed.failures.size(), 1);
        QVERIFY(removed.failures[0].startsWith("gone.txt："));
        QCOMPARE(QDir(m_phone->root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void movesLeaveWhatIsAlreadyThere()
    {
        makeFile(m_phone->root() + "/a.txt", "a");
        makeFile(m_phone->root() + "/to/keep.txt");
        // keep.txt is placed into the folder it already sits in; the batch must still succeed and
        // the file must survive.
        const Outcome moved =
            runTask(m_operations->place({phoneEntry("/a.txt", false), phoneEntry("/to/keep.txt", false)}, "/to", true));
        QVERIFY2(moved.succeeded(), qPrintable(moved.text()));
        QVERIFY(!QFileInfo::exists(m_phone->root() + "/a.txt"));
        QVERIFY(QFileInfo(m_phone->root() + "/to/a.txt").isFile());
        QVERIFY(QFileInfo(m_phone->root() + "/to/keep.txt").isFile());
    }

    // Pasted where it already is, an entry becomes a copy named as file managers name one, the
    // next copy numbered; the original stays as it was.
    void copiesBesideTheirOriginal()
    {
        makeFile(m_phone->root() + "/相册/海边.jpg", "sea");
        makeFile(m_phone->root() + "/相册/旅行/a.txt", "a");
        const QList<TransferEntry> entries = {phoneEntry("/相册/海边.jpg", false), phoneEntry("/相册/旅行", true)};
        // The first round makes the plain copies; the second, with the same original entries,
        // finds those names taken and makes the numbered ones.
        for (int round = 0; round < 2; ++round) {
            const Outcome copied = runTask(m_operations->place(entries, "/相册", false));
            QVERIFY2(copied.succeeded(), qPrintable(copied.text()));
        }
        // entryList order is not relied on; both lists are sorted before comparing.
        QStringList names = QDir(m_phone->root() + "/相册").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        names.sort();
        QStringList expected{"海边.jpg", "海边 副本.jpg", "海边 副本 2.jpg", "旅行", "旅行 副本", "旅行 副本 2"};
        expected.sort();
        QCOMPARE(names, expected);
        QFile copy(m_phone->root() + "/相册/海边 副本 2.jpg");
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The second copy carries the original's bytes.
        QCOMPARE(copy.readAll(), QByteArray("sea"));
        // Folder copies are recursive: the copy holds the inner file too.
        QVERIFY(QFileInfo(m_phone->root() + "/相册/旅行 副本/a.txt").isFile());
    }

private:
    // Declared first, so it is constructed before and destroyed after the phone, transport and
    // operations members.
    ScopedSettings m_settings;
    std::unique_ptr<PhoneProcess> m_phone;
    std::unique_ptr<WiFiTransport> m_transport;
    std::unique_ptr<RemoteFileOperations> m_operations;
};

// Supplies main() with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(RemoteFileOperationsTest)
#include "tst_remotefileoperations.moc"

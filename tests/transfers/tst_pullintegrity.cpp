#include "../app/phonefixture.h"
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
    void initTestCase()
    {
        qputenv("TMPDIR", m_temp.path().toUtf8());
    }

    // The digest is asked for while the file travels; a phone that answers one request at a time
    // takes it up only after the download, longer than the watchdog's limit later. Our own
    // download keeping it busy is no silence.
    void phoneServingOneRequestAtATimeIsCheckedClean_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("id");
        QTest::newRow("file") << "/download:slow-send:20" << "/相册/a.bin";
        QTest::newRow("folder") << "/downloadFolder:slow-send:20" << "/相册/";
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
};

QTEST_MAIN(PullIntegrityTest)
#include "tst_pullintegrity.moc"

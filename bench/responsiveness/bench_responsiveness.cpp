// How long the GUI thread's event loop goes without turning while the view model does heavy work,
// measured as the longest interval between two ticks of a 10 ms timer:
//
//   zorvane-responsiveness-bench PHONE_BIN SCRATCH_DIR folder-push|batch-push|bulk-delete [COUNT]
//
//   folder-push  push one folder of COUNT empty files (default 100,000)
//   batch-push   queue 500 single-file pushes chosen from a folder of COUNT files (default 20,000)
//   bulk-delete  select COUNT phone entries (default 10,000) and delete them
//
// Starts its own zorvane-phone on loopback. Prints one line: the scenario, the worst and median
// interval in ms, the tick count and the seconds the work took; exit status 1 when the work failed.
#include "app/macviewmodel.h"
#include "transport/phoneaddress.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Ticks of a 10 ms timer on this thread; the intervals between them.
class TickRecorder
{
public:
    TickRecorder()
    {
        // PreciseTimer keeps the timer near its 10 ms cadence, so the timer's own slack does not
        // show up as long intervals.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        // Each tick stores the milliseconds since the previous tick (or since start) and restarts
        // the clock, so every entry is one gap; a gap far above 10 ms means the event loop was
        // held up that long.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_intervals.push_back(double(m_clock.nsecsElapsed()) / 1e6);
            m_clock.restart();
        });
    }
    void start()
    {
        // The clock starts before the timer, so the first interval is measured from start.
        m_clock.start();
        m_timer.start();
    }
    void stop()
    {
        m_timer.stop();
        // The last partial gap, from the final tick to stop, is kept too: if the loop was blocked
        // for the last 800 ms, those 800 ms only appear through this entry.
        m_intervals.push_back(double(m_clock.nsecsElapsed()) / 1e6);
    }
    double worst() const { return m_intervals.empty() ? 0 : *std::max_element(m_intervals.begin(), m_intervals.end()); }
    // Sorts a copy and takes the upper middle for an even count: intervals 10, 10, 11 and 900 give
    // index 2, so 11.
    double median() const
    {
        std::vector<double> sorted = m_intervals;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
    size_t count() const { return m_intervals.size(); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::vector<double> m_intervals;
};

// Names are zero-padded to six digits (i = 42 gives file-000042.txt), so they sort in creation
// order; any open or write failure aborts the run through qFatal.
void makeFiles(const QString& folder, int count, const QByteArray& content)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("/file-%1.txt").arg(i, 6, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
    }
}

bool startPhone(QProcess& phone, const QString& binary, const QString& root, QString& address)
{
    // Port 0 lets zorvane-phone choose its own port; the address is read back from its output
    // below.
    phone.start(binary, {QStringLiteral("--root"), root, QStringLiteral("--port"), QStringLiteral("0")});
    if (!phone.waitForStarted(5000))
        return false;
    static const QRegularExpression listening(QStringLiteral("^listening on (.+)$"));
    // Lines that do not match are skipped; the search gives up when no output arrives within 10 s.
    while (phone.waitForReadyRead(10000)) {
        while (phone.canReadLine()) {
            const auto match = listening.match(QString::fromUtf8(phone.readLine()).trimmed());
            if (match.hasMatch()) {
                address = match.captured(1);
                return true;
            }
        }
    }
    return false;
}

QCoro::Task<void> waitUntilIdle(MacViewModel& viewModel)
{
    // The nested loop keeps the GUI thread turning, so the tick timer keeps firing; an idle signal
    // sent between the isIdle check and exec would be missed, which the 100 ms timer bounds before
    // the check repeats.
    while (!viewModel.transferQueue().isIdle()) {
        QTimer wait;
        wait.setSingleShot(true);
        QEventLoop loop;
        QObject::connect(&viewModel.transferQueue(), &TransferQueue::idle, &loop, &QEventLoop::quit);
        QObject::connect(&wait, &QTimer::timeout, &loop, &QEventLoop::quit);
        wait.start(100);
        loop.exec();
    }
    co_return;
}

// Returns 2 for an unknown scenario, 1 when setup fails or anything failed, 0 otherwise.
QCoro::Task<int> measure(QString phoneBinary, QString scratch, QString scenario, int count)
{
    const QString cabin = scratch + QStringLiteral("/cabin");
    const QString local = scratch + QStringLiteral("/local");
    QDir().mkpath(cabin);
    QDir().mkpath(local);
    // Files are made before the phone starts: bulk-delete files go under the phone's root (cabin),
    // so it lists them as /many.
    if (scenario == QLatin1String("folder-push"))
        makeFiles(local + QStringLiteral("/big"), count, {});
    else if (scenario == QLatin1String("batch-push"))
        makeFiles(local, count, QByteArray(1024, 'x'));
    else if (scenario == QLatin1String("bulk-delete"))
        makeFiles(cabin + QStringLiteral("/many"), count, QByteArray("x"));
    else
        co_return 2;

    QProcess phone;
    QString address;
    if (!startPhone(phone, phoneBinary, cabin, address)) {
        std::fprintf(stderr, "zorvane-phone did not start\n");
        co_return 1;
    }
    MacViewModel viewModel({}, false);
    const auto parsed = PhoneAddress::parse(address);
    if (!parsed) {
        std::fprintf(stderr, "bad address %s\n", qPrintable(address));
        co_return 1;
    }
    // An empty optional passes no code.
    const std::optional<QString> noCode;
    if (!co_await viewModel.connectByAddress(parsed->host, parsed->port, noCode)) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(viewModel.wifiErrorMessage()));
        co_return 1;
    }
    viewModel.openLocalDirectory(local);

    // Ticks only advance while the event loop runs, which happens inside the co_awaits below.
    TickRecorder ticks;
    QElapsedTimer clock;
    clock.start();
    ticks.start();
    if (scenario == QLatin1String("folder-push")) {
        viewModel.setSelectedLocal({local + QStringLiteral("/big")});
        viewModel.pushSelected();
        co_await waitUntilIdle(viewModel);
    } else if (scenario == QLatin1String("batch-push")) {
        QStringList picked;
        const QList<TransferEntry>& entries = viewModel.localItems()->entries();
        // The stride spreads the 500 picks over the whole listing: 20,000 entries give a stride of
        // 40 and indices 0, 40, …, 19,960; fewer than 500 entries give a stride of 1 and every
        // entry.
        for (qsizetype i = 0; i < entries.size() && picked.size() < 500;
             i += std::max<qsizetype>(1, entries.size() / 500))
            picked << entries[i].id;
        viewModel.setSelectedLocal(picked);
        viewModel.pushSelected();
        co_await waitUntilIdle(viewModel);
    } else {
        const QString folder = QStringLiteral("/many");
        co_await viewModel.goRemoteTo(folder);
        QStringList all;
        for (const TransferEntry& entry : viewModel.remoteItems()->entries())
            all << entry.id;
        viewModel.setSelectedRemote(all);
        co_await viewModel.deleteRemoteSelection();
    }
    // Stopped before results are gathered, so counting and printing are not measured.
    ticks.stop();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;

    int failed = 0;
    for (const TransferTask* task : viewModel.tasks()->tasks())
        failed += task->status() == TransferTask::Status::failed ? 1 : 0;
    // For bulk-delete, every entry still listed after the delete counts as one failure.
    if (scenario == QLatin1String("bulk-delete") && !viewModel.remoteItems()->entries().isEmpty())
        failed += int(viewModel.remoteItems()->entries().size());
    std::printf("%s count=%d worst_ms=%.1f median_ms=%.1f ticks=%zu seconds=%.2f failed=%d\n", qPrintable(scenario),
                count, ticks.worst(), ticks.median(), ticks.count(), seconds, failed);
    // The phone process is killed and reaped before returning.
    phone.kill();
    phone.waitForFinished();
    co_return failed == 0 ? 0 : 1;
}

QCoro::Task<void> measureAndQuit(QStringList args, QString scenario, int count, int* status)
{
    *status = co_await measure(args[1], args[2], scenario, count);
    // Quitting ends app.exec in main, which then returns the status written here.
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: zorvane-responsiveness-bench PHONE_BIN SCRATCH_DIR "
                             "folder-push|batch-push|bulk-delete [COUNT]\n");
        return 2;
    }
    const QString scenario = args[3];
    // toInt gives 0 for a missing or non-numeric argument, so those fall back to the scenario's
    // default like zero or negative counts do.
    int count = args.size() > 4 ? args[4].toInt() : 0;
    if (count <= 0)
        count = scenario == QLatin1String("folder-push")  ? 100000
                : scenario == QLatin1String("batch-push") ? 20000
                                                          : 10000;
    int status = 2;
    // The single shot starts the coroutine once app.exec is running, so its awaits have an event
    // loop; status lives in main until exec returns.
    QTimer::singleShot(0, [&] { measureAndQuit(args, scenario, count, &status); });
    app.exec();
    return status;
}

/*
 * Helpers for transfer tests: snapshot and writeFile read and build trees on disk, and pattern
 * makes predictable contents. connectedPhone starts a phone process, connects a new view model to
 * it and opens a local folder. waitForQueue then polls until that view model's queue is idle.
 */
#include "transferfixture.h"

#include "taskrunner.h"

#include "common/zorvaneerror.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

namespace transferfixture {

// Keys are paths relative to root, folders with a trailing "/" and empty contents, hidden entries
// included, so two snapshots compare whole trees; e.g. a/b.txt yields "a/" and "a/b.txt".
QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            tree.insert(relative + QLatin1Char('/'), {});
        } else {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            tree.insert(relative, file.readAll());
        }
    }
    return tree;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // On failure QVERIFY records it in the running test and returns from this function without
    // writing.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray pattern(qint64 size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Byte i is (31i + 7·seed) mod 256, e.g. seed 2 and i 1 give 45; a different seed shifts every
    // byte.
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed * 7) & 0xff);
    return bytes;
}

QString statusText(const TransferTask* task)
{
    switch (task->status()) {
    case TransferTask::Status::waiting:
        return QStringLiteral("waiting");
    case TransferTask::Status::running:
        return QStringLiteral("running");
    case TransferTask::Status::success:
        return QStringLiteral("success");
    case TransferTask::Status::failed:
        return QStringLiteral("failed: ") + task->failureMessage();
    }
    return {};
}

std::unique_ptr<PhoneUnderTest> connectedPhone(const TransportTimings& timings, const QStringList& phoneArgs,
                                               bool overWiFi)
{
    // Returns null after a warning when the phone does not start or any connection step throws;
    // the view model is created only once the phone runs.
    auto setup = std::make_unique<PhoneUnderTest>();
    if (!setup->phone.start(phoneArgs)) {
        qWarning() << setup->phone.errorText();
        return nullptr;
    }
    setup->viewModel = std::make_unique<MacViewModel>(timings);
    MacViewModel& vm = *setup->viewModel;
    try {
        DeviceInfo device;
        // overWiFi connects to a described Wi-Fi device; otherwise host and port are used
        // directly, and adoptConnection's flag is true only in that case.
        if (overWiFi) {
            WiFiDeviceInfo info;
            info.id = QStringLiteral("stand-in");
            info.name = QStringLiteral("演示手机");
            info.endpoint = NetworkEndpoint::hostAndPort(setup->phone.host(), setup->phone.port());
            device = runTask(vm.wifiTransport().connect(info, std::nullopt, false));
        } else {
            device = runTask(
                vm.wifiTransport().connect(setup->phone.host(), setup->phone.port(), "s", "Pixel", std::nullopt));
        }
        runTask(vm.adoptConnection(device, !overWiFi));
    } catch (const std::exception& error) {
        qWarning() << errorDescription(error);
        return nullptr;
    }
    vm.openLocalDirectory(setup->local.path());
    // These tests send over what is there, as they were written to: every question about an item
    // that would be replaced is answered "替换" for all (the window's tests ask and answer).
    QObject::connect(&vm, &MacViewModel::existingItemChanged, &vm, [&vm] {
        if (vm.existingItemPrompt().open)
            vm.answerExistingItem(QStringLiteral("replace"), true);
    });
    return setup;
}

bool waitForQueue(MacViewModel& viewModel, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // QTest::qWait keeps the event loop running between checks so transfers progress; the result
    // is the queue's state at the end, false on timeout.
    while (!viewModel.transferQueue().isIdle() && !deadline.hasExpired())
        QTest::qWait(20);
    return viewModel.transferQueue().isIdle();
}

TransferTask* lastTask(MacViewModel& viewModel)
{
    // The task list must not be empty.
    return viewModel.tasks()->tasks().last();
}

QStringList tempArchives()
{
    // Files in the system temp folder whose names start with qvx-pull-.
    return QDir(QDir::tempPath()).entryList({QStringLiteral("qvx-pull-*")}, QDir::Files);
}

} // namespace transferfixture

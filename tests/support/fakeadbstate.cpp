/*
 * Keeps the state folder the fake adb reads and writes during one test. Devices and per-command
 * behaviours are held in memory and written out whole to the state file after each change, while
 * the call log, the server marker and the forward records written by the fake's runs are read back
 * on demand. Dropping a forward removes its record, holds its port with a bound socket, kills the
 * relay and waits for the port to free. The destructor stops every relay, releases the held ports
 * and restores the environment variables this object changed.
 */
#include "fakeadbstate.h"

#include "fakeadb/fakeadbformat.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QThread>

#include <csignal>
#include <cstdio>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The relays are not our children, so their end is seen as their port coming free.
void waitUntilFree(quint16 port)
{
    // Gives up silently after three seconds; a successful listen returns at once and the probe
    // closes as it goes out of scope.
    const QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return;
        QThread::msleep(20);
    }
}

// A socket bound to the loopback `port` and never listening: the system then gives the port to no
// outgoing connection, while the fake's relays (which share ports, see its listeningSocket()) may
// still listen on it. -1 when it cannot be bound.
int holdPort(quint16 port)
{
    // SOCK_CLOEXEC keeps the held socket out of processes started later, such as fake adb runs.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

FakeAdbState::FakeAdbState()
{
    // The variable is set before the first write, and the empty state written here means a run
    // never finds the file missing.
    qputenv(fakeadb::stateVariable, m_dir.path().toLocal8Bit());
    write();
}

FakeAdbState::~FakeAdbState()
{
    // Relays are stopped before the held sockets close, so each dropped port stays held until its
    // relay is gone.
    stopAllRelays();
    for (int fd : std::as_const(m_heldPorts))
        ::close(fd);
    qunsetenv(fakeadb::stateVariable);
    // Only undoes what useAsAdb did: the earlier value is put back, or the variable removed when
    // there was none.
    if (m_setAdb) {
        if (m_previousAdb)
            qputenv("ZORVANE_ADB", *m_previousAdb);
        else
            qunsetenv("ZORVANE_ADB");
    }
}

QString FakeAdbState::binaryPath()
{
    return qEnvironmentVariable("ZORVANE_FAKE_ADB_BIN");
}

void FakeAdbState::useAsAdb()
{
    // The previous value is saved on the first call only, so a second call does not record the
    // fake's own path as the one to restore.
    if (!m_setAdb) {
        m_setAdb = true;
        if (qEnvironmentVariableIsSet("ZORVANE_ADB"))
            m_previousAdb = qgetenv("ZORVANE_ADB");
    }
    qputenv("ZORVANE_ADB", binaryPath().toLocal8Bit());
}

void FakeAdbState::setDevices(const QList<Device>& devices)
{
    m_devices = devices;
    write();
}

void FakeAdbState::setBehaviour(const QString& command, const Behaviour& behaviour)
{
    // One entry per command: a repeated command replaces its old entry. Whatever the fake keeps in
    // its counts folder is cleared along with it.
    m_behaviours.removeIf([&](const auto& entry) { return entry.first == command; });
    m_behaviours.append({command, behaviour});
    QDir(m_dir.filePath(QLatin1String(fakeadb::countsFolder))).removeRecursively();
    write();
}

void FakeAdbState::clearBehaviours()
{
    m_behaviours.clear();
    QDir(m_dir.filePath(QLatin1String(fakeadb::countsFolder))).removeRecursively();
    write();
}

// Defaults are left out of the JSON: e.g. Device{"A"} becomes {"serial":"A","state":"device"} with
// no model or phonePort, which the relay reads as no phone port. A behaviour with an exit status
// always carries stdout and stderr, even when empty.
void FakeAdbState::write()
{
    QJsonArray devices;
    for (const Device& device : m_devices) {
        QJsonObject object{{QStringLiteral("serial"), device.serial}, {QStringLiteral("state"), device.state}};
        if (!device.model.isEmpty())
            object.insert(QStringLiteral("model"), device.model);
        if (device.phonePort != 0)
            object.insert(QStringLiteral("phonePort"), int(device.phonePort));
        devices.append(object);
    }
    QJsonObject commands;
    for (const auto& [command, behaviour] : m_behaviours) {
        QJsonObject object;
        if (behaviour.hang)
            object.insert(QStringLiteral("hang"), true);
        if (behaviour.delayMs > 0)
            object.insert(QStringLiteral("delayMs"), behaviour.delayMs);
        if (behaviour.exitStatus) {
            object.insert(QStringLiteral("exit"), *behaviour.exitStatus);
            object.insert(QStringLiteral("stdout"), behaviour.standardOutput);
            object.insert(QStringLiteral("stderr"), behaviour.standardError);
        }
        if (behaviour.times > 0)
            object.insert(QStringLiteral("times"), behaviour.times);
        commands.insert(command, object);
    }
    // Written aside and renamed, so a run never reads half a file.
    const QString target = m_dir.filePath(QLatin1String(fakeadb::stateFile));
    const QString aside = target + QStringLiteral(".new");
    QFile file(aside);
    // Failing to write the state aborts the test process.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(aside));
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("devices"), devices}, {QStringLiteral("commands"), commands}})
                   .toJson());
    file.close();
    ::rename(QFile::encodeName(aside).constData(), QFile::encodeName(target).constData());
}

// Each line of the calls file is one JSON array of arguments. Blank lines are skipped, a line that
// is not an array yields an empty list, and a missing file gives no calls.
QList<QStringList> FakeAdbState::calls() const
{
    QList<QStringList> calls;
    QFile file(m_dir.filePath(QLatin1String(fakeadb::callsFile)));
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        QStringList arguments;
        for (const QJsonValue& value : QJsonDocument::fromJson(line).array())
            arguments << value.toString();
        calls << arguments;
    }
    return calls;
}

void FakeAdbState::clearCalls()
{
    QFile::remove(m_dir.filePath(QLatin1String(fakeadb::callsFile)));
}

bool FakeAdbState::serverRunning() const
{
    return QFileInfo::exists(m_dir.filePath(QLatin1String(fakeadb::serverMarker)));
}

// One Forward per readable *.json record; unreadable files are skipped, and missing fields read as
// empty or 0.
QList<FakeAdbState::Forward> FakeAdbState::forwards() const
{
    QList<Forward> forwards;
    const QDir folder(m_dir.filePath(QLatin1String(fakeadb::forwardsFolder)));
    for (const QFileInfo& info : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        forwards.append(Forward{
            record.value(QStringLiteral("serial")).toString(), quint16(record.value(QStringLiteral("local")).toInt()),
            quint16(record.value(QStringLiteral("remote")).toInt()), record.value(QStringLiteral("pid")).toInteger()});
    }
    return forwards;
}

// Stops at the first record for the port and returns true; false when no record names it. The
// record is removed first, so the relay would also leave at its own next check, and the kill is
// skipped when the record carries no pid.
bool FakeAdbState::dropForward(quint16 localPort)
{
    for (const Forward& forward : forwards()) {
        if (forward.localPort != localPort)
            continue;
        QFile::remove(
            m_dir.filePath(QStringLiteral("%1/%2.json").arg(QLatin1String(fakeadb::forwardsFolder)).arg(localPort)));
        // Held before the relay lets go of it, so there is no moment in which it is free.
        if (const int held = holdPort(localPort); held >= 0)
            m_heldPorts.append(held);
        if (forward.relayPid > 0)
            ::kill(pid_t(forward.relayPid), SIGKILL);
        // Returns true whether or not the port came free within the wait.
        waitUntilFree(localPort);
        return true;
    }
    return false;
}

void FakeAdbState::stopAllRelays()
{
    // Works on a list read once up front; each dropForward reads the records again and holds its
    // port until this state ends.
    for (const Forward& forward : forwards())
        dropForward(forward.localPort);
}

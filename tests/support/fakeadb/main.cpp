// zorvane-fake-adb: answers the adb command lines Zorvane uses, as adb does, from the state
// folder described in fakeadbformat.h. Forwards are real: each one is a relay process.

#include "fakeadbformat.h"
#include "relay.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Set once in main from the environment before any command runs. Every state file path is built
// from it.
QString g_state;

QString statePath(const QString& name)
{
    return g_state + QLatin1Char('/') + name;
}

void print(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // Flushed at once because hang() and the forked child end with _Exit, which skips flushing
    // stdio buffers.
    std::fflush(stream);
}

int fail(const QString& message)
{
    // Returns 1, so a caller can hand the result straight back as the exit code.
    print(stderr, QStringLiteral("adb: error: ") + message + QLatin1Char('\n'));
    return 1;
}

QJsonObject readState()
{
    QFile file(statePath(QLatin1String(fakeadb::stateFile)));
    // A missing file or bad JSON gives an empty object: no devices and no behaviours, so every
    // command falls back to its built-in answer.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void logCall(const QStringList& arguments)
{
    QFile file(statePath(QLatin1String(fakeadb::callsFile)));
    // One compact JSON array per line, appended. If the file cannot be opened, the call is not
    // recorded.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n');
}

// How many times `key` has been asked for so far, this time included.
int countInvocation(const QString& key)
{
    // Each adb call is its own process, so counts live in one file per key under the state folder.
    // Spaces become "_" and "*" becomes "all", so "forward --list" is stored as "forward_--list".
    // A missing file counts from 0, so the first call returns 1.
    QDir().mkpath(statePath(QLatin1String(fakeadb::countsFolder)));
    QString name = key;
    name.replace(QLatin1Char(' '), QLatin1Char('_')).replace(QLatin1Char('*'), QLatin1String("all"));
    QFile file(statePath(QLatin1String(fakeadb::countsFolder)) + QLatin1Char('/') + name);
    int count = 0;
    if (file.open(QIODevice::ReadOnly))
        count = file.readAll().trimmed().toInt();
    file.close();
    ++count;
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::number(count));
    return count;
}

// The behaviour that applies to this invocation, if any.
QJsonObject behaviourFor(const QJsonObject& state, const QStringList& words)
{
    const QJsonObject commands = state.value(QStringLiteral("commands")).toObject();
    QStringList keys;
    // Keys run from most to least specific: words "forward --list" try "forward --list", then
    // "forward", then "*".
    if (words.size() >= 2)
        keys << words[0] + QLatin1Char(' ') + words[1];
    if (!words.isEmpty())
        keys << words[0];
    keys << QStringLiteral("*");
    for (const QString& key : keys) {
        if (!commands.contains(key))
            continue;
        const QJsonObject behaviour = commands.value(key).toObject();
        // The first key present decides, and the count grows only when it sets "times". With times
        // 2 the third call counts 3 > 2 and gets no behaviour; it does not fall through to a
        // broader key.
        if (behaviour.contains(QStringLiteral("times"))
            && countInvocation(key) > behaviour.value(QStringLiteral("times")).toInt())
            return {};
        return behaviour;
    }
    return {};
}

[[noreturn]] void hang()
{
    // SIGTERM is ignored, so the caller must give up on its own. The loop ends after 6000 × 100 ms
    // = 10 minutes, or sooner once the state folder is removed.
    std::signal(SIGTERM, SIG_IGN);
    // Far past any limit; the folder going away means the test is over.
    for (int i = 0; i < 6000 && QFileInfo::exists(g_state); ++i)
        QThread::msleep(100);
    std::_Exit(0);
}

bool ensureServer()
{
    const QString marker = statePath(QLatin1String(fakeadb::serverMarker));
    // The marker file stands for a running daemon. Only the call that creates it prints adb's
    // startup lines on stderr.
    if (QFileInfo::exists(marker))
        return false;
    QFile(marker).open(QIODevice::WriteOnly);
    print(stderr, QStringLiteral("* daemon not running; starting now at tcp:5037\n"
                                 "* daemon started successfully\n"));
    return true;
}

QList<QJsonObject> devices(const QJsonObject& state)
{
    QList<QJsonObject> list;
    for (const QJsonValue& value : state.value(QStringLiteral("devices")).toArray())
        list.append(value.toObject());
    return list;
}

int listDevices(const QJsonObject& state, bool longListing)
{
    QString out = QStringLiteral("List of devices attached\n");
    int transportId = 0;
    for (const QJsonObject& device : devices(state)) {
        // Transport ids follow list order from 1.
        ++transportId;
        const QString serial = device.value(QStringLiteral("serial")).toString();
        // A device with no state is listed as "device".
        QString word = device.value(QStringLiteral("state")).toString(QStringLiteral("device"));
        if (word == QLatin1String("no permissions"))
            word += QStringLiteral(" (user in plugdev group; are your udev rules wrong?); "
                                   "see [http://developer.android.com/tools/device.html]");
        if (!longListing) {
            out += serial + QLatin1Char('\t') + word + QLatin1Char('\n');
            continue;
        }
        out += serial.leftJustified(22) + QLatin1Char(' ') + word;
        const QString model = device.value(QStringLiteral("model")).toString();
        // A serial without ':' and no model gets a usb field; one with ':', a network address,
        // gets none.
        if (model.isEmpty() && !serial.contains(QLatin1Char(':')))
            out += QStringLiteral(" usb:1-%1").arg(transportId);
        if (!model.isEmpty())
            out += QStringLiteral(" product:fake_product model:") + model + QStringLiteral(" device:fake_device");
        out += QStringLiteral(" transport_id:") + QString::number(transportId) + QLatin1Char('\n');
    }
    // An extra blank line follows the list.
    print(stdout, out + QLatin1Char('\n'));
    return 0;
}

QString forwardsPath()
{
    return statePath(QLatin1String(fakeadb::forwardsFolder));
}

QString recordPath(quint16 port)
{
    return forwardsPath() + QLatin1Char('/') + QString::number(port) + QStringLiteral(".json");
}

QList<QJsonObject> forwardRecords()
{
    QList<QJsonObject> records;
    // There is one record file per local port, named after it. Unreadable files are skipped.
    const QFileInfoList files = QDir(forwardsPath()).entryInfoList({QStringLiteral("*.json")}, QDir::Files);
    for (const QFileInfo& info : files) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            records.append(QJsonDocument::fromJson(file.readAll()).object());
    }
    // Sorting by creation time in milliseconds keeps listings in the order forwards were made.
    std::sort(records.begin(), records.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(QStringLiteral("created")).toInteger() < b.value(QStringLiteral("created")).toInteger();
    });
    return records;
}

int listForwards()
{
    QString out;
    for (const QJsonObject& record : forwardRecords()) {
        out += record.value(QStringLiteral("serial")).toString() + QStringLiteral(" tcp:")
               + QString::number(record.value(QStringLiteral("local")).toInt()) + QStringLiteral(" tcp:")
               + QString::number(record.value(QStringLiteral("remote")).toInt()) + QLatin1Char('\n');
    }
    print(stdout, out);
    return 0;
}

std::optional<quint16> tcpPort(const QString& name)
{
    // Only "tcp:" addresses are accepted. "tcp:0" gives 0, meaning any free port; "tcp:70000" and
    // "tcp:x" give nothing.
    if (!name.startsWith(QLatin1String("tcp:")))
        return std::nullopt;
    bool ok = false;
    const uint port = name.mid(4).toUInt(&ok);
    if (!ok || port > 65535)
        return std::nullopt;
    return quint16(port);
}

// Stops a relay and waits (up to 2 s) until it is gone: its listening socket may share the port
// with a new one (see listeningSocket()), so the port coming free cannot tell.
void stopRelay(const QJsonObject& record)
{
    const qint64 pid = record.value(QStringLiteral("pid")).toInteger();
    // The record goes first, so listings stop showing the forward even if the relay is slow to
    // end.
    QFile::remove(recordPath(quint16(record.value(QStringLiteral("local")).toInt())));
    // A missing pid, or a kill that fails, returns straight away without waiting.
    if (pid <= 0 || ::kill(pid_t(pid), SIGTERM) != 0)
        return;
    // Checks every 20 ms, up to 100 times, whether the process still exists.
    for (int i = 0; i < 100 && ::kill(pid_t(pid), 0) == 0; ++i)
        QThread::msleep(20);
}

int listeningSocket(quint16 port, quint16* bound)
{
    // Listens on loopback only. With port 0 the kernel picks one, and getsockname() reports it
    // through `bound`.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // A test may hold the port (bound, not listening; see FakeAdbState::dropForward) so that no
    // other program's connection takes it as its own port while the forward is down.
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // errno is saved around close() so the caller can still test for EADDRINUSE.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    *bound = ntohs(address.sin_port);
    return fd;
}

int createForward(const QString& serial, const QString& localName, const QString& remoteName, const char* self)
{
    // Steps: parse both ports, stop any relay on the same local port, bind, fork a relay that
    // inherits the listening socket, then write the record under the port actually bound.
    const std::optional<quint16> local = tcpPort(localName);
    const std::optional<quint16> remote = tcpPort(remoteName);
    if (!local || !remote)
        return fail(QStringLiteral("cannot bind listener: unknown address kind"));

    // An existing forward on the same port is replaced, as adb does without --no-rebind.
    bool replaced = false;
    for (const QJsonObject& record : forwardRecords()) {
        // A request for port 0 never matches a record, so it never replaces one.
        if (*local != 0 && record.value(QStringLiteral("local")).toInt() == *local) {
            stopRelay(record);
            replaced = true;
        }
    }
    quint16 bound = 0;
    int fd = listeningSocket(*local, &bound);
    // The relay just told to stop lets go of the port a moment later.
    for (int i = 0; fd < 0 && errno == EADDRINUSE && replaced && i < 40; ++i) {
        QThread::msleep(50);
        fd = listeningSocket(*local, &bound);
    }
    if (fd < 0)
        return fail(QStringLiteral("cannot bind listener: ") + QString::fromLocal8Bit(std::strerror(errno)));

    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fd);
        return fail(QStringLiteral("cannot start the relay"));
    }
    // In the child, setsid() starts a new session, so signals sent to the caller's process group
    // do not reach the relay.
    if (pid == 0) {
        ::setsid();
        ::dup2(fd, 3);
        if (fd != 3)
            ::close(fd);
        // stdin and stdout point at /dev/null, so a caller reading this command's output does not
        // wait on a pipe the long-lived relay would hold open.
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        // The relay's stderr goes to relay-<port>.log in the state folder, or to /dev/null if that
        // cannot be opened.
        const QByteArray log = statePath(QStringLiteral("relay-%1.log").arg(bound)).toLocal8Bit();
        const int logFd = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(logFd >= 0 ? logFd : devNull, 2);
        // Every other inherited descriptor from 4 up to 1023 is closed, including the spare
        // /dev/null and log descriptors.
        for (int other = 4; other < 1024; ++other)
            ::close(other);
        const QByteArray stateArg = g_state.toLocal8Bit();
        const QByteArray localArg = QByteArray::number(bound);
        const QByteArray serialArg = serial.toLocal8Bit();
        const QByteArray remoteArg = QByteArray::number(*remote);
        // Starting with "--relay" sends main() straight to runRelay with the state folder, bound
        // port, serial and remote port.
        const char* argv[] = {
            self,   "--relay", stateArg.constData(), localArg.constData(), serialArg.constData(), remoteArg.constData(),
            nullptr};
        ::execv(self, const_cast<char* const*>(argv));
        // Reached only if execv fails. _Exit ends the child without running the parent's exit
        // handlers.
        std::_Exit(127);
    }
    ::close(fd);

    // The record is written after the fork, keyed by the port actually bound, so a "tcp:0" request
    // is filed under the chosen port.
    QDir().mkpath(forwardsPath());
    QFile record(recordPath(bound));
    if (record.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        record.write(QJsonDocument(QJsonObject{{QStringLiteral("serial"), serial},
                                               {QStringLiteral("local"), int(bound)},
                                               {QStringLiteral("remote"), int(*remote)},
                                               {QStringLiteral("pid"), qint64(pid)},
                                               {QStringLiteral("created"), QDateTime::currentMSecsSinceEpoch()}})
                         .toJson(QJsonDocument::Compact));
    }
    // As with adb, the chosen port is printed only when any port was asked for.
    if (*local == 0)
        print(stdout, QString::number(bound) + QLatin1Char('\n'));
    return 0;
}

int removeForward(const QString& localName)
{
    const std::optional<quint16> local = tcpPort(localName);
    // A name that does not parse matches nothing and ends in "not found".
    for (const QJsonObject& record : forwardRecords()) {
        if (local && record.value(QStringLiteral("local")).toInt() == *local) {
            stopRelay(record);
            return 0;
        }
    }
    return fail(QStringLiteral("listener '%1' not found").arg(localName));
}

// The device a command with or without -s is meant for, or the failure adb gives.
std::optional<QJsonObject> targetDevice(const QJsonObject& state, const QString& serial, int* status)
{
    const QList<QJsonObject> all = devices(state);
    // Without -s there must be exactly one listed device.
    if (serial.isEmpty()) {
        if (all.size() == 1)
            return all.first();
        *status = fail(all.isEmpty() ? QStringLiteral("no devices/emulators found")
                                     : QStringLiteral("more than one device/emulator"));
        return std::nullopt;
    }
    // With -s the first entry with that serial decides. States other than "device" give adb's
    // message for that state, and an unknown state word is reported as still connecting.
    for (const QJsonObject& device : all) {
        if (device.value(QStringLiteral("serial")).toString() != serial)
            continue;
        const QString word = device.value(QStringLiteral("state")).toString(QStringLiteral("device"));
        if (word == QLatin1String("device"))
            return device;
        if (word == QLatin1String("unauthorized"))
            *status = fail(QStringLiteral("device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set"));
        else if (word == QLatin1String("offline"))
            *status = fail(QStringLiteral("device offline"));
        else if (word == QLatin1String("no permissions"))
            *status = fail(QStringLiteral("insufficient permissions for device"));
        else
            *status = fail(QStringLiteral("device still connecting"));
        return std::nullopt;
    }
    *status = fail(QStringLiteral("device '%1' not found").arg(serial));
    return std::nullopt;
}

int runCommand(const QStringList& arguments, const char* self)
{
    QString serial;
    QStringList words = arguments;
    // -s is recognised only as the first pair of arguments.
    if (words.size() >= 2 && words[0] == QLatin1String("-s")) {
        serial = words[1];
        words = words.mid(2);
    }
    const QJsonObject state = readState();
    // Scripted behaviour is checked before any built-in handling: hang first, then delay, then a
    // canned exit. A delay without "exit" still leads to the normal answer.
    const QJsonObject behaviour = behaviourFor(state, words);
    if (behaviour.value(QStringLiteral("hang")).toBool())
        hang();
    if (const int delay = behaviour.value(QStringLiteral("delayMs")).toInt(); delay > 0)
        QThread::msleep(ulong(delay));
    if (behaviour.contains(QStringLiteral("exit"))) {
        print(stdout, behaviour.value(QStringLiteral("stdout")).toString());
        print(stderr, behaviour.value(QStringLiteral("stderr")).toString());
        return behaviour.value(QStringLiteral("exit")).toInt();
    }

    const QString command = words.value(0);
    // start-server and kill-server come before ensureServer(). Removing a missing marker fails the
    // way adb does with no daemon.
    if (command == QLatin1String("start-server")) {
        ensureServer();
        return 0;
    }
    if (command == QLatin1String("kill-server")) {
        if (!QFile::remove(statePath(QLatin1String(fakeadb::serverMarker))))
            return fail(QStringLiteral("cannot connect to daemon at tcp:5037: Connection refused"));
        return 0;
    }
    // Every other command starts the pretend daemon first.
    ensureServer();
    // Only "-l" selects the long form, so "devices -x" gives the short listing; three or more
    // words end in the usage error.
    if (command == QLatin1String("devices") && words.size() <= 2)
        return listDevices(state, words.value(1) == QLatin1String("-l"));
    if (command == QLatin1String("forward")) {
        if (words.value(1) == QLatin1String("--list") && words.size() == 2)
            return listForwards();
        if (words.value(1) == QLatin1String("--remove") && words.size() == 3)
            return removeForward(words[2]);
        // Two plain words make a forward. The target device is checked first, so no relay starts
        // without a usable device.
        if (words.size() == 3 && !words[1].startsWith(QLatin1String("--"))) {
            int status = 1;
            if (!targetDevice(state, serial, &status))
                return status;
            return createForward(serial, words[1], words[2], self);
        }
    }
    print(stderr, QStringLiteral("adb: usage: unknown command %1\n").arg(command));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Relay mode is checked first, so it does not need the environment variable.
    if (argc > 1 && std::strcmp(argv[1], "--relay") == 0)
        return runRelay(argc, argv);

    g_state = qEnvironmentVariable(fakeadb::stateVariable);
    // Exit code 2 tells a missing state folder apart from adb-style failures, which return 1.
    if (g_state.isEmpty() || !QFileInfo(g_state).isDir()) {
        std::fprintf(stderr, "zorvane-fake-adb: %s does not name a state folder\n", fakeadb::stateVariable);
        return 2;
    }
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Every call is logged, including those answered by a scripted behaviour.
    logCall(arguments);
    // The relay is started by running this very file again.
    const QByteArray self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().toLocal8Bit();
    return runCommand(arguments, self.constData());
}

/*
 * Manages adb port forwards for the cable path. createForward first checks through listDevices
 * that the serial is attached and ready. It then gathers candidate local ports (the preferred one,
 * then system-picked free ones) and runs `adb -s SERIAL forward tcp:LOCAL tcp:REMOTE` on each
 * until one succeeds. listForwards runs `forward --list`, and parseForwards turns its lines into
 * Forward values; hasForward looks one up in that list, and removeForward runs `forward --remove`
 * without checking the outcome.
 */
#include "adbbridge.h"

#include "common/languagemanager.h"

#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString tcpArgument(quint16 port)
{
    // Builds adb's socket argument: port 5000 gives "tcp:5000".
    return QStringLiteral("tcp:") + QString::number(port);
}

// "tcp:N" with N a decimal port number; anything else (another socket kind, no digits, a number
// past 16 bits) is not a forward this app uses.
std::optional<quint16> tcpPort(const QString& token)
{
    if (!token.startsWith(QLatin1String("tcp:")))
        return std::nullopt;
    // Skips the four characters of "tcp:"; "tcp:" alone leaves nothing and is refused.
    const QStringView digits = QStringView(token).mid(4);
    if (digits.isEmpty())
        return std::nullopt;
    // Only ASCII digits pass, so "tcp:80a" or "tcp:-1" are refused before any conversion.
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const uint value = digits.toUInt(&ok);
    // A digit string too long for uint fails the conversion (ok is false); one that fits but
    // exceeds 65535, such as "tcp:70000", is refused here.
    if (!ok || value > 65535)
        return std::nullopt;
    return quint16(value);
}

} // namespace

QList<AdbBridge::Forward> AdbBridge::listForwards()
{
    const std::optional<QString> binary = locateBinary();
    if (!binary)
        return {};
    const RunResult listing =
        run(*binary, {QStringLiteral("forward"), QStringLiteral("--list")}, m_timeouts.listForwards);
    // A nonzero status, including -1 when adb did not start or ran out of time, gives an empty
    // list rather than an error.
    if (listing.status != 0)
        return {};
    return parseForwards(listing.standardOutput);
}

QList<AdbBridge::Forward> AdbBridge::parseForwards(const QString& listing)
{
    QList<Forward> forwards;
    // \R splits on any line break, so CRLF output parses the same as LF.
    const QStringList lines = listing.split(QRegularExpression(QStringLiteral("\\R")));
    for (const QString& rawLine : lines) {
        const QStringList tokens = rawLine.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Tokens are taken as serial, local end and remote end: "SERIAL tcp:50123 tcp:8765" gives
        // Forward{SERIAL, 50123, 8765}. Shorter lines and lines with a non-tcp end are skipped.
        if (tokens.size() < 3)
            continue;
        const std::optional<quint16> local = tcpPort(tokens[1]);
        const std::optional<quint16> remote = tcpPort(tokens[2]);
        if (!local || !remote)
            continue;
        forwards.append(Forward{tokens[0], *local, *remote});
    }
    return forwards;
}

bool AdbBridge::hasForward(const QString& serial, quint16 localPort)
{
    // Because listForwards hides failures, any adb problem reads as no forward here.
    const QList<Forward> forwards = listForwards();
    return std::any_of(forwards.begin(), forwards.end(), [&](const Forward& forward) {
        return forward.serial == serial && forward.localPort == localPort;
    });
}

quint16 AdbBridge::createForward(const QString& serial, quint16 remotePort, std::optional<quint16> preferPort)
{
    const QString binary = startedBinary();

    // The devices are listed so that a missing, unauthorized or offline phone fails with its own
    // error kind before any forward is tried.
    const QList<Device> devices = listDevices();
    const auto device =
        std::find_if(devices.begin(), devices.end(), [&](const Device& listed) { return listed.serial == serial; });
    if (device == devices.end())
        throw AdbError(AdbError::Kind::noDevice);
    switch (device->state) {
    case DeviceState::ready:
        break;
    case DeviceState::unauthorized:
        throw AdbError(AdbError::Kind::unauthorized);
    case DeviceState::offline:
        throw AdbError(AdbError::Kind::offline);
    case DeviceState::noPermissions:
    case DeviceState::unknown:
        // The whole sentence is the table's key, one per state word.
        throw AdbError(AdbError::Kind::commandFailed,
                       localized(QStringLiteral("安卓设备状态异常：") + rawValue(device->state)));
    }

    // The free ports are only free at this moment, so a few spares are kept for a port that gets
    // taken before adb binds it.
    constexpr int maxCandidates = 6;
    // Up to 40 queries fill at most 6 candidates. A port already listed is not added again, so the
    // loop can end with fewer.
    constexpr int maxPortQueries = 40;
    QList<quint16> candidates;
    // The preferred port goes first and is not checked for being free; if adb cannot bind it, the
    // next candidate is tried.
    if (preferPort)
        candidates.append(*preferPort);
    for (int query = 0; query < maxPortQueries && candidates.size() < maxCandidates; ++query) {
        const std::optional<quint16> port = freeLocalPort();
        if (!port)
            break;
        if (!candidates.contains(*port))
            candidates.append(*port);
    }

    QString lastError;
    for (quint16 port : candidates) {
        const RunResult created =
            run(binary,
                {QStringLiteral("-s"), serial, QStringLiteral("forward"), tcpArgument(port), tcpArgument(remotePort)},
                m_timeouts.createForward);
        if (created.status == 0)
            return port;
        // Keeps the last failure's text, standard error preferred over standard output, for the
        // error thrown when every candidate fails.
        lastError = created.standardError.isEmpty() ? created.standardOutput : created.standardError;
    }
    // With no candidates at all, or failures that printed nothing, a localized generic message is
    // used.
    throw AdbError(AdbError::Kind::commandFailed, lastError.isEmpty() ? localized("adb forward 建立失败") : lastError);
}

void AdbBridge::removeForward(const QString& serial, quint16 localPort)
{
    const std::optional<QString> binary = locateBinary();
    if (!binary)
        return;
    // The run's result is ignored, so a failed removal passes unnoticed.
    run(*binary,
        {QStringLiteral("-s"), serial, QStringLiteral("forward"), QStringLiteral("--remove"), tcpArgument(localPort)},
        m_timeouts.removeForward);
}

std::optional<quint16> AdbBridge::freeLocalPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return std::nullopt;
    // Binding port 0 on loopback lets the system assign a free port, which getsockname then reads
    // back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0; // the system picks
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    ::close(fd);
    // The socket is already closed, so the port is released and can be taken by another process
    // before adb binds it.
    return quint16(ntohs(address.sin_port));
}

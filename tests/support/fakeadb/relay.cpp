/*
 * Runs as a separate process that relays one forwarded port: it takes over a socket that is
 * already listening, and for each client it connects to the phone port listed for its serial in
 * the state file and pipes bytes both ways. A timer every half second checks the forward's record
 * in the state folder. The process ends once that record or the folder is gone, or the record
 * names another process. It also ends when no pipe has been open for two minutes, and only in that
 * idle case does the relay delete the record itself.
 */
#include "relay.h"

#include "fakeadbformat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <unistd.h>

namespace {

// Two minutes; the idle deadline is set to this at construction and again each time a pipe ends.
constexpr int idleLimitMs = 120'000;

// Path of the record for one local port, e.g. port 5037 gives STATE/<forwardsFolder>/5037.json,
// the same name dropForward on the test side removes.
QString recordPath(const QString& stateFolder, quint16 port)
{
    return stateFolder + QLatin1Char('/') + QLatin1String(fakeadb::forwardsFolder) + QLatin1Char('/')
           + QString::number(port) + QStringLiteral(".json");
}

// One accepted connection and its way to the phone. Bytes from the client wait until the phone
// end is connected; either side closing closes the other once what it sent has gone through.
class Pipe : public QObject
{
public:
    // The pipe owns both sockets, so the deleteLater in close() frees them together with it.
    Pipe(QTcpSocket* client, quint16 phonePort, QObject* parent) : QObject(parent), m_client(client)
    {
        m_client->setParent(this);
        m_phone = new QTcpSocket(this);
        // Client bytes go out on arrival, and once more when the phone end connects, which sends
        // whatever arrived while it was still connecting.
        connect(m_client, &QTcpSocket::readyRead, this, &Pipe::forwardClient);
        connect(m_phone, &QTcpSocket::connected, this, &Pipe::forwardClient);
        connect(m_phone, &QTcpSocket::readyRead, this, [this] { m_client->write(m_phone->readAll()); });
        connect(m_client, &QTcpSocket::disconnected, this, &Pipe::close);
        connect(m_phone, &QTcpSocket::disconnected, this, &Pipe::close);
        // Any phone-side error ends the pipe; only errors other than the phone closing normally
        // are logged.
        connect(m_phone, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError)
                qWarning("phone end: %s", qPrintable(m_phone->errorString()));
            close();
        });
        m_phone->connectToHost(QStringLiteral("127.0.0.1"), phonePort);
    }

private:
    // Leaves bytes in the client socket's buffer until the phone end is connected.
    void forwardClient()
    {
        if (m_phone->state() == QAbstractSocket::ConnectedState)
            m_phone->write(m_client->readAll());
    }

    // Can be reached several times, from either disconnected signal and from the error handler, so
    // the flag makes the rest run once. Unread bytes on each side are passed over before both ends
    // are asked to disconnect, so they join the writes still queued.
    void close()
    {
        if (m_closing)
            return;
        m_closing = true;
        if (m_phone->state() == QAbstractSocket::ConnectedState && m_client->bytesAvailable() > 0)
            m_phone->write(m_client->readAll());
        if (m_client->state() == QAbstractSocket::ConnectedState && m_phone->bytesAvailable() > 0)
            m_client->write(m_phone->readAll());
        m_client->disconnectFromHost();
        m_phone->disconnectFromHost();
        deleteLater();
    }

    QTcpSocket* m_client;
    QTcpSocket* m_phone;
    bool m_closing = false;
};

} // namespace

// The idle deadline starts two minutes from construction, so a relay that never gets a client
// still leaves.
Relay::Relay(QString stateFolder, quint16 localPort, QString serial, quint16 remotePort)
    : m_stateFolder(std::move(stateFolder))
    , m_localPort(localPort)
    , m_serial(std::move(serial))
    , m_remotePort(remotePort)
    , m_idleUntil(idleLimitMs)
{
    connect(&m_server, &QTcpServer::newConnection, this, &Relay::accept);
    connect(&m_watch, &QTimer::timeout, this, &Relay::checkStillWanted);
    // The record is written by the command that started us, just after it did; the first look
    // comes well after that.
    m_watch.start(500);
}

// Takes over a socket that is already listening, such as descriptor 3 inherited from the starting
// process; false when Qt cannot adopt it.
bool Relay::adopt(qintptr listeningSocket)
{
    return m_server.setSocketDescriptor(listeningSocket);
}

// Looked up afresh for each connection, so changes the test writes to the state file take effect
// for the next client. Only the app port is served; a missing file, an unknown serial or a
// phonePort outside 1..65535 (an absent key reads as 0) gives no port.
std::optional<quint16> Relay::phonePort() const
{
    if (m_remotePort != fakeadb::phoneAppPort)
        return std::nullopt;
    QFile file(m_stateFolder + QLatin1Char('/') + QLatin1String(fakeadb::stateFile));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonArray devices =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("devices")).toArray();
    for (const QJsonValue& device : devices) {
        const QJsonObject object = device.toObject();
        if (object.value(QStringLiteral("serial")).toString() == m_serial) {
            const int port = object.value(QStringLiteral("phonePort")).toInt();
            if (port > 0 && port < 65536)
                return quint16(port);
        }
    }
    return std::nullopt;
}

void Relay::accept()
{
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        const std::optional<quint16> port = phonePort();
        if (!port) {
            // Nothing listens on that port of the device: adb accepts and closes at once.
            client->close();
            client->deleteLater();
            continue;
        }
        // The count and the destroyed hook keep the idle exit away while any pipe lives; the
        // deadline restarts from each pipe's end.
        ++m_openPipes;
        auto* pipe = new Pipe(client, *port, this);
        connect(pipe, &QObject::destroyed, this, [this] {
            --m_openPipes;
            m_idleUntil.setRemainingTime(idleLimitMs);
        });
    }
}

void Relay::checkStillWanted()
{
    const QString record = recordPath(m_stateFolder, m_localPort);
    // Not wanted when the folder or record is gone or the record's pid is not this process. A
    // record that exists but cannot be opened still counts as wanted.
    bool wanted = QFileInfo::exists(m_stateFolder) && QFileInfo::exists(record);
    if (wanted) {
        QFile file(record);
        if (file.open(QIODevice::ReadOnly)) {
            const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
            wanted = object.value(QStringLiteral("pid")).toInteger() == qint64(::getpid());
        }
    }
    // The idle exit removes the record itself, so the test side no longer lists this forward.
    if (wanted && m_openPipes == 0 && m_idleUntil.hasExpired()) {
        qWarning("idle for too long, leaving");
        QFile::remove(record);
        wanted = false;
    }
    if (!wanted)
        QCoreApplication::exit(0);
}

// zorvane-fake-adb --relay STATE LOCAL SERIAL REMOTE, with the listening socket as descriptor 3.
int runRelay(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Expects argv[0], --relay and four values; anything else exits with status 2. Port numbers
    // that do not parse become 0.
    if (args.size() != 6)
        return 2;
    Relay relay(args[2], quint16(args[3].toUInt()), args[4], quint16(args[5].toUInt()));
    if (!relay.adopt(3)) {
        qWarning("cannot take over the listening socket");
        return 1;
    }
    return app.exec();
}

/*
 * Stands in for a phone's HTTP service: the constructor wires the options into a root folder, a
 * pairing gate and the file endpoints, start() validates the setup and opens the listening socket,
 * and sockets accepted under the cap each become a PhoneConnection child of the server. route()
 * decides how a parsed request head is answered: it picks the one method each endpoint takes,
 * answers 404 and 405 itself, lets /pair through unpaired, and sends everything else through the
 * gate before /info or the file endpoints. m_openConnections counts live connections and drives
 * both the connection cap and the one-at-a-time mode.
 */
#include "phoneserver.h"

#include "phoneconnection.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStorageInfo>
#include <QTcpSocket>

namespace phone {

PhoneServer::PhoneServer(const PhoneOptions& options, QObject* parent)
    : QObject(parent)
    , m_options(options)
    , m_root(options.root)
    , m_gate(options.pairingCode)
    , m_files(m_root, FileEndpoints::Switches{options.folderEndpoints, options.hashEndpoints, options.treePaths,
                                              options.treeExtras})
{
    // newConnection can stand for several waiting sockets, so the handler drains them all in a
    // loop.
    connect(&m_server, &QTcpServer::newConnection, this, &PhoneServer::acceptConnections);
}

bool PhoneServer::start(QString* error)
{
    // The root must name an existing directory before faults or sockets are set up.
    if (!m_root.isValid() || !QFileInfo(m_root.path()).isDir()) {
        *error = QStringLiteral("--root '%1' is not a folder").arg(m_options.root);
        return false;
    }
    // Faults are registered before listening, so a bad fault spec makes start() fail with its own
    // error and no socket is ever opened.
    for (const QString& fault : std::as_const(m_options.faults)) {
        if (!m_faults.add(fault, error))
            return false;
    }
    QHostAddress address;
    if (!address.setAddress(m_options.host)) {
        *error = QStringLiteral("--host '%1' is not an IP address").arg(m_options.host);
        return false;
    }
    // Port 0, the option's default, lets the system choose a free port; listeningAddress() then
    // reports the one actually bound.
    if (!m_server.listen(address, m_options.port)) {
        *error = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(m_options.host)
                     .arg(m_options.port)
                     .arg(m_server.errorString());
        return false;
    }
    return true;
}

QString PhoneServer::listeningAddress() const
{
    return m_server.serverAddress().toString() + QLatin1Char(':') + QString::number(m_server.serverPort());
}

void PhoneServer::acceptConnections()
{
    for (;;) {
        // A phone that serves one request at a time leaves the others waiting in the system's
        // queue: they are connected, their requests sent, and nothing answers them yet.
        if (m_options.oneAtATime && m_openConnections > 0) {
            // Paused accepting leaves further sockets in the backlog; the destroyed handler below
            // resumes and re-enters this loop, so the next waiting client is served only after the
            // current one ends.
            m_server.pauseAccepting();
            return;
        }
        QTcpSocket* socket = m_server.nextPendingConnection();
        if (!socket)
            return;
        // Over the cap a socket is aborted at once instead of being queued, and the loop goes on
        // to drain the rest.
        if (m_openConnections >= maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_openConnections;
        auto* connection = new PhoneConnection(socket, this);
        // The count falls only when the connection object is destroyed, so its lifetime, not the
        // socket's, decides when a slot frees up.
        connect(connection, &QObject::destroyed, this, [this] {
            --m_openConnections;
            if (m_options.oneAtATime) {
                m_server.resumeAccepting();
                acceptConnections();
            }
        });
    }
}

Dispatch PhoneServer::route(const RequestHead& head, const std::optional<Fault>& fault)
{
    const QString& endpoint = head.path;
    QByteArray method;
    if (endpoint == QLatin1String("/info"))
        method = "GET";
    else if (endpoint == QLatin1String("/pair"))
        method = "POST";
    else if (const std::optional<QByteArray> fileMethod = m_files.methodFor(endpoint))
        method = *fileMethod;
    else
        return Dispatch::now(HttpReply::text(404, QStringLiteral("没有这个接口")));

    // curl -T uploads with PUT; taking it too lets the plainest client store a file.
    const bool putUpload = endpoint == QLatin1String("/upload") && head.method == "PUT";
    // The Allow header names the single method the endpoint takes, e.g. "GET" for /info.
    if (head.method != method && !putUpload) {
        HttpReply reply = HttpReply::text(405, QStringLiteral("请求方法不对"));
        reply.headers.append({"Allow", method});
        return Dispatch::now(std::move(reply));
    }
    // /pair is answered before the gate check, since a client has to reach it before it is paired.
    if (endpoint == QLatin1String("/pair"))
        return Dispatch::now(pair(head));
    // A missing x-qvx-client header reaches the gate as an empty value; the gate alone decides
    // whether that is admitted.
    if (!m_gate.admits(head.header("x-qvx-client")))
        return Dispatch::now(HttpReply::text(401, QStringLiteral("请先配对")));
    if (endpoint == QLatin1String("/info"))
        return Dispatch::now(info());
    return m_files.handle(head, fault);
}

HttpReply PhoneServer::info() const
{
    qint64 free = 0;
    // A storageFree option overrides the disk; without it an unusable root reports 0 free bytes.
    if (m_options.storageFree) {
        free = *m_options.storageFree;
    } else {
        const QStorageInfo storage(m_root.path());
        free = storage.isValid() ? storage.bytesAvailable() : 0;
    }
    return HttpReply::json(QJsonDocument(QJsonObject{
        {QStringLiteral("name"), m_options.name},
        {QStringLiteral("systemVersion"), m_options.systemVersion},
        {QStringLiteral("storageFree"), free},
        {QStringLiteral("platform"), m_options.platform},
        {QStringLiteral("gzip"), false},
    }));
}

HttpReply PhoneServer::pair(const RequestHead& head)
{
    // A request without a code query item is tried with an empty code rather than refused here.
    const QString code = head.queryItem(QStringLiteral("code")).value_or(QString());
    switch (m_gate.pair(head.header("x-qvx-client"), code)) {
    case PairingGate::Outcome::accepted:
        return HttpReply::text(200, QStringLiteral("OK"));
    case PairingGate::Outcome::wrongCode:
        return HttpReply::text(403, QStringLiteral("配对码不正确"));
    case PairingGate::Outcome::lockedOut:
        break;
    }
    // lockedOut lands here, as would any outcome the switch does not return for.
    return HttpReply::text(429, QStringLiteral("错误次数过多，请稍后再试"));
}

} // namespace phone

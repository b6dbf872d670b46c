/*
 * Accepts loopback connections on a port the system chooses, keeps each connection's bytes under
 * its index, and once a request is complete runs that connection's script step by step. Sends
 * follow one another at once, pauses resume through a timer, and a flood advances on each
 * bytesWritten. Close, hold and endSending end a script; steps after them are not run.
 */
#include "rawpeer.h"

#include <QTimer>

#include <memory>

#include <sys/socket.h>

RawPeer::RawPeer()
{
    // Port 0: the system picks a free port, read back through port().
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &RawPeer::onNewConnection);
}

RawPeer::Script RawPeer::answer(int status, const QByteArray& body)
{
    // The status is followed by a single X as its reason phrase, and the body length is given so
    // the client can read to the end before the close.
    return {send("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size())
                 + "\r\n\r\n" + body),
            close()};
}

RawPeer::Script RawPeer::infoAnswer()
{
    return answer(200, R"({"name":"测试机","systemVersion":"iOS 17.5","storageFree":5000000000})");
}

QByteArray RawPeer::head(int connection) const
{
    const QByteArray all = received(connection);
    const qsizetype end = all.indexOf("\r\n\r\n");
    // A connection whose head has not ended yet returns all it received.
    return end < 0 ? all : all.left(end + 4);
}

void RawPeer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        const int index = int(m_received.size());
        m_received.append(QByteArray());
        m_started.append(false);
        // The index is captured so later bytes from this socket still land in its own slot.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, index] { onReadyRead(socket, index); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void RawPeer::onReadyRead(QTcpSocket* socket, int index)
{
    m_received[index] += socket->readAll();
    // The script starts once per connection; bytes after that are still recorded.
    if (m_started[index])
        return;
    const QByteArray& all = m_received[index];
    const qsizetype end = all.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // Wait for the whole body the head announces before answering.
    qint64 length = 0;
    for (const QByteArray& line : all.left(end).split('\n')) {
        // Header names match case-insensitively; 15 is the length of "content-length:", and a
        // later such line overrides an earlier one. E.g. Content-Length: 10 with 4 body bytes in
        // so far waits for more.
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    if (!m_answerAfterHead && all.size() - (end + 4) < length)
        return;
    m_started[index] = true;
    // No scripts means hold: the request is recorded and never answered.
    const Script script = m_scripts.isEmpty() ? Script{hold()} : m_scripts.value(index, m_scripts.last());
    runStep(socket, script, 0);
}

void RawPeer::runStep(QPointer<QTcpSocket> socket, Script script, int step)
{
    // The QPointer turns null once the socket is deleted after a disconnection, which stops a
    // script waiting on a pause timer.
    if (!socket || step >= script.size())
        return;
    const Step& s = script[step];
    switch (s.kind) {
    case Step::Kind::send:
        socket->write(s.bytes);
        socket->flush();
        runStep(socket, script, step + 1);
        break;
    case Step::Kind::pause:
        QTimer::singleShot(s.milliseconds, this, [this, socket, script, step] { runStep(socket, script, step + 1); });
        break;
    case Step::Kind::close:
        socket->disconnectFromHost();
        break;
    case Step::Kind::hold:
        break;
    case Step::Kind::endSending:
        socket->flush();
        ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
        break;
    case Step::Kind::flood:
        floodStep(socket, script, step);
        break;
    }
}

void RawPeer::floodStep(QPointer<QTcpSocket> socket, Script script, int step)
{
    // The counter and connection are shared so every call of the lambda sees the same count and
    // can remove its own connection. Each write waits until the previous one has left the buffer;
    // e.g. times 3 makes three writes, then the next drain moves on to the following step, while
    // times 0 moves on at once.
    auto left = std::make_shared<int>(script[step].times);
    auto connection = std::make_shared<QMetaObject::Connection>();
    const auto next = [this, socket, script, step, left, connection] {
        if (!socket || socket->bytesToWrite() > 0)
            return;
        if (*left == 0) {
            QObject::disconnect(*connection);
            runStep(socket, script, step + 1);
            return;
        }
        --*left;
        socket->write(script[step].bytes);
    };
    *connection = connect(socket, &QTcpSocket::bytesWritten, this, next);
    next();
}

/*
 * Runs the simulator's TCP timing server, logging every connection, received piece, send, close
 * and reset to the SimLog. accept() records each socket as a Client with its peer text and wires
 * its signals. The shared list m_clients is walked by send() and closeAll(), both of which skip
 * clients already closing. drop() removes a client when its socket disconnects or fails, and
 * resetAll() empties the list at once. connectionCountChanged follows each change to the list or
 * to a closing flag; listen() must succeed before any overlay can connect.
 */
#include "raceserver.h"

#include "base/failure.h"
#include "simlog.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <sys/socket.h>

namespace quorvel::sim {

namespace {

// How long an orderly close waits for the overlay to close its side.
constexpr int kCloseGraceMs = 5000;
// Sent text longer than this is logged as its size plus its first 512 bytes.
constexpr qsizetype kSentLogBytes = 512;

// Tags each log line of a client as address:port.
Text peerOf(const QTcpSocket& socket)
{
    return socket.peerAddress().toString().toLatin1() + ':' + Text::number(socket.peerPort());
}

} // namespace

RaceServer::RaceServer(SimLog& log, QObject* parent)
    : QObject(parent)
    , m_log(log)
{
    connect(&m_server, &QTcpServer::newConnection, this, &RaceServer::accept);
}

RaceServer::~RaceServer()
{
    // The sockets outlive the list of clients (Qt deletes them with their parent, after
    // this object's members): their last signals must not reach a list that is gone.
    for (QTcpSocket* socket : findChildren<QTcpSocket*>())
        socket->disconnect(this);
    // Accepted sockets may be parented to m_server, which is not a child of this object, so they
    // are searched for separately.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
        socket->disconnect(this);
}

void RaceServer::listen(const QHostAddress& address, quint16 port)
{
    if (!m_server.listen(address, port))
        throw Failure("cannot listen on " + address.toString().toLatin1() + ':' + Text::number(port) + ": " +
                      m_server.errorString().toLatin1());
    // serverPort() is logged instead of the argument, so with port 0 the log shows the port the
    // system chose.
    m_log.line("listening tcp " + address.toString().toLatin1() + ':' + Text::number(m_server.serverPort()));
}

int RaceServer::connectedCount() const
{
    // Clients that closeAll() marked stay in the list until they disconnect, so the count skips
    // them.
    return static_cast<int>(
        std::count_if(m_clients.begin(), m_clients.end(), [](const Client& c) { return !c.closing; }));
}

void RaceServer::accept()
{
    // One newConnection signal can stand for several pending sockets, so the queue is drained.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        m_clients.push_back({socket, peerOf(*socket)});
        m_log.line("tcp connected " + m_clients.back().peer);
        // Each handler looks the client up again by socket, because drop() may already have erased
        // it and erasing moves the others.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (Client* c = find(socket))
                m_log.bytes("tcp recv " + c->peer, socket->readAll());
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError e) {
            if (e == QAbstractSocket::RemoteHostClosedError)
                return; // the disconnected signal tells it
            if (Client* c = find(socket))
                m_log.line("tcp error " + c->peer + ' ' + socket->errorString().toLatin1());
            // After a first drop, find() returns null, so a later disconnected or error signal
            // does nothing.
            drop(socket);
        });
        emit connectionCountChanged();
    }
}

void RaceServer::drop(QTcpSocket* socket)
{
    Client* c = find(socket);
    if (!c)
        return;
    // Bytes that arrived with the close are logged before the socket goes, so a farewell is not
    // lost.
    if (socket->bytesAvailable() > 0)
        m_log.bytes("tcp recv " + c->peer, socket->readAll());
    m_log.line("tcp closed " + c->peer);
    // The pointer's distance from data() gives the index to erase.
    m_clients.erase(m_clients.begin() + (c - m_clients.data()));
    // deleteLater, since drop() runs inside one of this socket's own signals.
    socket->deleteLater();
    emit connectionCountChanged();
}

RaceServer::Client* RaceServer::find(QTcpSocket* socket)
{
    auto it =
        std::find_if(m_clients.begin(), m_clients.end(), [socket](const Client& c) { return c.socket == socket; });
    return it == m_clients.end() ? nullptr : &*it;
}

void RaceServer::send(const Text& text)
{
    if (connectedCount() == 0) {
        m_log.bytes("tcp no overlay connected, not sent", text);
        return;
    }
    for (Client& c : m_clients) {
        if (c.closing)
            continue;
        c.socket->write(text);
        c.socket->flush();
        // A flood is logged by its size and its start; received text is always logged whole.
        if (text.size() > kSentLogBytes)
            m_log.bytes("tcp sent " + c.peer + ' ' + Text::number(text.size()) + " bytes, starting",
                        text.left(kSentLogBytes));
        else
            m_log.bytes("tcp sent " + c.peer, text);
    }
}

void RaceServer::closeAll()
{
    for (Client& c : m_clients) {
        if (c.closing)
            continue;
        // Marking the client first removes it from connectedCount() and from later sends, while
        // its reads are still logged.
        c.closing = true;
        c.socket->flush();
        // Half-close only, so the overlay's farewell can still be received and logged.
        ::shutdown(static_cast<int>(c.socket->socketDescriptor()), SHUT_WR);
        m_log.line("tcp close sent " + c.peer);
        QTcpSocket* socket = c.socket;
        // The timer uses the socket as context, so it is dropped with the socket if the overlay
        // closes within the grace time.
        QTimer::singleShot(kCloseGraceMs, socket, [socket] { socket->abort(); });
    }
    emit connectionCountChanged();
}

void RaceServer::resetAll()
{
    for (Client& c : m_clients) {
        // Linger on with zero seconds.
        const linger noLinger{1, 0};
        ::setsockopt(static_cast<int>(c.socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
        m_log.line("tcp reset sent " + c.peer);
    }
    // abort() closes the descriptor; with SO_LINGER 0 the close is a reset.
    const auto clients = m_clients;
    m_clients.clear();
    for (const Client& c : clients) {
        c.socket->disconnect(this);
        c.socket->abort();
        c.socket->deleteLater();
    }
    emit connectionCountChanged();
}

} // namespace quorvel::sim

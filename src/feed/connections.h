#pragma once

#include "feed/httprequest.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <vector>

namespace quorvel::feed {

// How long a request's head may take, and how long a WebSocket may stay silent (it
// answers the feed's pings) before it is closed. Tests shorten them.
struct FeedTiming {
    int requestMs = 2000;
    int pingIntervalMs = 20000;
    int silenceMs = 60000;
    // An address that gave RequestRouter::kMaxFailedTokens wrong tokens within this time
    // has its wrong ones refused for as long.
    int tokenBlockMs = 60000;
    // How long a new connection may stay silent: a browser sends its request at once.
    int firstByteMs = 1000;
};

// The feed's listening socket: each connection it hands out is a FeedSocket.
class FeedListener : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override;
};

// A connection of the feed. Once upgraded, the head of the WebSocket server's answer goes
// out without the Access-Control-* lines Qt writes into it: a WebSocket is no resource
// another site's page is to be told it may read.
class FeedSocket : public QTcpSocket {
public:
    using QTcpSocket::QTcpSocket;
    void stripAccessControl() { m_stripping = true; }

protected:
    qint64 writeData(const char* data, qint64 length) override;

private:
    bool m_stripping = false;
    QByteArray m_head;
};

// Every connection's life, from its accept to its drop: the head read within its time,
// the bounds on how many connections wait, are answered or are refused, the answer's own
// time, the upgrade to a WebSocket, the pings of the WebSockets, and the bytes that may
// wait for each. What a whole request asks for is the router's to decide.
class Connections : public QObject {
    Q_OBJECT
public:
    // Clients answered at once: requests being answered and WebSockets.
    static constexpr int kMaxClients = 32;
    // Of them, from one address: a streaming computer's browser sources, with room to
    // spare, and never all the places.
    static constexpr int kMaxClientsPerAddress = 12;
    // Connections whose request has not come whole yet, from one address and from all. A
    // streaming computer whose browser sources all come back at once may open as many as
    // there are places. When all the places for waiting are taken, the connection that
    // has waited longest makes room for the new one.
    static constexpr int kMaxWaitingPerAddress = kMaxClients;
    static constexpr int kMaxWaiting = 8 * kMaxClients;
    // Connections the system holds before the feed takes them, in a burst.
    static constexpr int kListenBacklog = 1024;
    // Connections being told they are refused; past these they are closed unanswered.
    static constexpr int kMaxRefusing = 256;
    static constexpr qint64 kMaxClientFrameBytes = 4096;
    // A message of a WebSocket client may come in this many frames at most.
    static constexpr int kMaxClientFrames = 16;
    static constexpr qint64 kMaxQueuedBytes = 4 * 1024 * 1024;
    // The system's own send buffer of a WebSocket: small, so that what a slow client has
    // not taken waits where kMaxQueuedBytes counts it.
    static constexpr int kWebSocketSendBuffer = 64 * 1024;
    static constexpr int kResponseTimeoutMs = 30000;

    explicit Connections(QObject* parent = nullptr);
    ~Connections() override;

    bool listen(const QHostAddress& address, quint16 port);
    void setTiming(const FeedTiming& timing);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }
    // Clients answered: requests being answered, and WebSockets. Connections whose request
    // is being read or refused are not among them.
    int clientCount() const;

    // Answers and closes; a client that does not take its answer is cut off.
    void reply(QTcpSocket* socket, const char* status, const char* type = nullptr, const QByteArray& body = {},
               const char* extraHeaders = "");
    // Answers with an error status, within the bound on connections being refused.
    void refuse(QTcpSocket* socket, const char* status, const char* extraHeaders = "");
    // Takes a place among the clients, or refuses the request when there is none.
    bool admit(QTcpSocket* socket);
    // The answer may wait its turn: from now the connection has an answer's time.
    void awaitAnswer(QTcpSocket* socket);
    // Hands an admitted request for /events or /program to the WebSocket server.
    void upgrade(QTcpSocket* socket);

    // Sends to a WebSocket, or drops it when it does not keep up rather than buffer
    // without end.
    static void send(QWebSocket* client, const QByteArray& message, bool binary);

signals:
    // A request's head came whole and well-formed; the socket waits for its answer.
    void requestArrived(QTcpSocket* socket, const RequestHead& head);
    void webSocketOpened(QWebSocket* client);
    // The client is deleted once control returns to the event loop.
    void webSocketClosed(QWebSocket* client);

private:
    void acceptConnections();
    void readRequest(QTcpSocket* socket);
    void acceptWebSockets();
    void dropFloodedClients();
    void pingWebSockets();

    FeedListener m_server;
    QWebSocketServer m_webSockets;
    FeedTiming m_timing;
    std::vector<QPointer<QTcpSocket>> m_waiting; // their request is being read
    std::vector<QPointer<QTcpSocket>> m_answered; // the clients counted
    std::vector<QPointer<QTcpSocket>> m_refused; // being told they are refused
    std::vector<QPointer<QTcpSocket>> m_upgraded; // under the WebSockets
    std::vector<QWebSocket*> m_open; // the WebSockets, pinged
    QTimer m_watch; // looks at what waits to be sent to each WebSocket
    QTimer m_ping;
    QElapsedTimer m_clock;
};

} // namespace quorvel::feed

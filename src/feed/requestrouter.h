#pragma once

#include "feed/connections.h"
#include "feed/feedsettings.h"
#include "feed/picturecache.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>

#include <deque>
#include <functional>
#include <map>
#include <unordered_map>

class QTcpSocket;

namespace quorvel::feed {

struct RequestHead;

// What a whole request is answered with: refused for its Host, its token, its method, its
// path or its Origin, else the page, the state document or a picture it names, or the
// upgrade to a WebSocket. Each address's picture requests are answered one at a time.
// Until the overlay is ready, what it shows is not answered: its laid-out texts are no
// race's.
class RequestRouter : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxFailedTokens = 10;
    // Addresses whose wrong tokens are remembered; past these the one heard of longest ago
    // is forgotten, so that a refusal costs the same however many addresses guess.
    static constexpr int kMaxTokenAddresses = 4096;

    RequestRouter(Connections& connections, PictureCache& pictures, std::function<QJsonObject()> state,
                  QObject* parent = nullptr);

    void setSettings(const FeedSettings& settings) { m_settings = settings; }
    void setTiming(const FeedTiming& timing) { m_timing = timing; }
    // From now on what the overlay shows is answered; until then the state, the pictures
    // and the WebSockets are refused with 503 and a retry after a second.
    void setReady() { m_ready = true; }
    // How many addresses' wrong tokens are remembered now.
    int tokenAddresses() const { return int(m_tokenFailures.size()); }

    void route(QTcpSocket* socket, const RequestHead& head);

private:
    void servePicture(QTcpSocket* socket, PictureCache::Kind kind);
    void nextPicture(const QString& peer, QObject* gone);
    bool tokenBlocked(const QString& peer);
    void tokenFailed(const QString& peer);

    Connections& m_connections;
    PictureCache& m_pictures;
    std::function<QJsonObject()> m_state;
    FeedSettings m_settings;
    FeedTiming m_timing;
    struct PictureRequest {
        QTcpSocket* socket;
        PictureCache::Kind kind;
        bool started = false;
    };
    // When each address's last picture request was started, while that is within the
    // picture interval: an address is answered at most ten pictures a second, as often as
    // one can change.
    std::map<QString, qint64> m_pictureStarts;
    // Each address's picture requests, served one at a time: a client asking for pictures
    // in a loop over many connections waits for each.
    std::map<QString, std::deque<PictureRequest>> m_pictureQueues;
    void forgetTokenFailures(qint64 now);
    struct TokenFailures {
        std::deque<qint64> times; // within the last tokenBlockMs, at most kMaxFailedTokens
        qint64 blockedUntil = -1;
        qint64 touched = 0; // the last failure's time: the queue's entry that counts
    };
    std::unordered_map<QString, TokenFailures> m_tokenFailures; // by peerKey
    // Each failure's time and address, oldest first: what has expired is found at its
    // front without looking at the others.
    std::deque<std::pair<qint64, QString>> m_tokenExpiry;
    QElapsedTimer m_clock;
    bool m_ready = false;
};

} // namespace quorvel::feed

#include "feed/changebatcher.h"

#include "feed/connections.h"
#include "feed/pngpictures.h"
#include "feed/statedocument.h"
#include "overlay/screen.h"

#include <QJsonDocument>
#include <QWebSocket>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace quorvel::feed {

QByteArray programMessage(overlay::Renderer& renderer, const overlay::Screen& screen, const QRect& area)
{
    QByteArray message(8, Qt::Uninitialized);
    qToBigEndian<quint16>(quint16(area.x()), message.data());
    qToBigEndian<quint16>(quint16(area.y()), message.data() + 2);
    qToBigEndian<quint16>(quint16(screen.clientWidth()), message.data() + 4);
    qToBigEndian<quint16>(quint16(screen.clientHeight()), message.data() + 6);
    const QImage picture = programPicture(renderer, screen, area);
    // A changed time's box goes out on every change while the air waits, and is small: its
    // pixels as they are cost the page nothing to read. A large picture (a newcomer's whole
    // picture, a change over much of the window) is mostly flat colour, which deflate makes
    // some 50 times smaller.
    if (qint64(area.width()) * area.height() > kLargePixels)
        return message + pngBytes(picture);
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    const qsizetype rowBytes = qsizetype(rgba.width()) * 4;
    message.resize(12 + rowBytes * rgba.height());
    qToBigEndian<quint16>(quint16(rgba.width()), message.data() + 8);
    qToBigEndian<quint16>(quint16(rgba.height()), message.data() + 10);
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(message.data() + 12 + y * rowBytes, rgba.constScanLine(y), size_t(rowBytes));
    return message;
}

ChangeBatcher::ChangeBatcher(overlay::Renderer& renderer, const overlay::Screen& screen, PictureCache& pictures,
                             std::function<QJsonObject()> state, QObject* parent)
    : QObject(parent)
    , m_renderer(renderer)
    , m_screen(screen)
    , m_pictures(pictures)
    , m_state(std::move(state))
{
    m_flush.setSingleShot(true);
    m_flush.setInterval(0);
    connect(&m_flush, &QTimer::timeout, this, &ChangeBatcher::flush);
}

void ChangeBatcher::addClient(QWebSocket* client)
{
    // Send what is pending to the others first, so that the newcomer's first message
    // and everyone's next patch start from the same state.
    flush();
    if (client->requestUrl().path() == QLatin1String("/events")) {
        m_sent = m_state();
        m_events.push_back(client);
        Connections::send(client, QJsonDocument(m_sent).toJson(QJsonDocument::Compact), false);
    } else {
        m_newcomers.push_back({client, QRegion(), false});
        askWholePicture(client);
    }
}

void ChangeBatcher::askWholePicture(QWebSocket* client)
{
    // Browser sources tend to come back together (a streaming tool restarted): the whole
    // picture is the cache's, made once for all of them and for the /program.png clients,
    // and encoded off the window's thread. It shows the screen as it was at this asking or
    // later.
    m_pictures.request(PictureCache::Kind::Program, client,
                       [this, client](const QByteArray& png) { wholePictureMade(client, png); });
}

void ChangeBatcher::wholePictureMade(QWebSocket* client, const QByteArray& png)
{
    const auto newcomer = std::find_if(m_newcomers.begin(), m_newcomers.end(),
                                       [client](const Newcomer& n) { return n.client == client; });
    if (newcomer == m_newcomers.end())
        return; // gone meanwhile
    // What changed since the asking follows the picture as small rectangles' pixels, as the
    // others have it; when that is much (the window's height, a large part of it), the
    // picture is asked for again rather than the change encoded here.
    const QRegion changed = std::exchange(newcomer->changed, QRegion()) & clientRect();
    const std::vector<QRect> areas = messageAreas(changed);
    const auto large = [](const QRect& a) { return qint64(a.width()) * a.height() > kLargePixels; };
    if (std::exchange(newcomer->resized, false) || std::any_of(areas.begin(), areas.end(), large)) {
        askWholePicture(client);
        return;
    }
    m_newcomers.erase(newcomer);
    QByteArray message(8, Qt::Uninitialized);
    qToBigEndian<quint16>(0, message.data());
    qToBigEndian<quint16>(0, message.data() + 2);
    qToBigEndian<quint16>(quint16(m_screen.clientWidth()), message.data() + 4);
    qToBigEndian<quint16>(quint16(m_screen.clientHeight()), message.data() + 6);
    Connections::send(client, message + png, true);
    for (const QRect& area : areas)
        Connections::send(client, programMessage(m_renderer, m_screen, area), true);
    m_program.push_back(client);
}

void ChangeBatcher::removeClient(QWebSocket* client)
{
    std::erase(m_events, client);
    std::erase(m_program, client);
    std::erase_if(m_newcomers, [client](const Newcomer& n) { return n.client == client; });
}

QRect ChangeBatcher::clientRect() const
{
    return QRect(0, 0, m_screen.clientWidth(), m_screen.clientHeight());
}

std::vector<QRect> ChangeBatcher::messageAreas(const QRegion& region) const
{
    // Many small rectangles cost the page more, a message each, than the one around them.
    std::vector<QRect> areas;
    if (region.rectCount() > 8)
        areas.push_back(region.boundingRect());
    else
        areas.assign(region.begin(), region.end());
    return areas;
}

void ChangeBatcher::elementChanged(overlay::El e, const QRect& before, bool operatorOnly)
{
    if (m_events.empty() && m_program.empty() && m_newcomers.empty())
        return;
    m_stateChanged = true;
    if ((!m_program.empty() || !m_newcomers.empty()) && !operatorOnly) {
        const QRect now = m_screen.windowRect(e);
        const QRect then(now.topLeft() - m_screen.element(e).box.topLeft() + before.topLeft(), before.size());
        const QRect changed = (now | then) & clientRect();
        m_dirty += changed;
        for (Newcomer& newcomer : m_newcomers)
            newcomer.changed += changed;
    }
    scheduleFlush();
}

void ChangeBatcher::stateChanged()
{
    if (m_events.empty())
        return;
    m_stateChanged = true;
    scheduleFlush();
}

void ChangeBatcher::clientHeightChanged()
{
    m_stateChanged = true;
    // the canvas takes the new size, which clears it
    m_dirty = clientRect();
    // a newcomer's picture asked for before is of the old size
    for (Newcomer& newcomer : m_newcomers)
        newcomer.resized = true;
    scheduleFlush();
}

void ChangeBatcher::scheduleFlush()
{
    // Changes made together go out together, after the overlay has made them all.
    if (!m_flush.isActive())
        m_flush.start();
}

void ChangeBatcher::flush()
{
    m_flush.stop();
    if (m_stateChanged && !m_events.empty()) {
        QJsonObject now = m_state();
        const QJsonObject patch = mergePatch(m_sent, now);
        m_sent = std::move(now);
        if (!patch.isEmpty()) {
            const QByteArray message = QJsonDocument(patch).toJson(QJsonDocument::Compact);
            for (QWebSocket* client : std::vector<QWebSocket*>(m_events))
                Connections::send(client, message, false);
        }
    }
    m_stateChanged = false;

    const QRegion dirty = std::exchange(m_dirty, QRegion()) & clientRect();
    if (dirty.isEmpty() || m_program.empty())
        return;
    for (const QRect& area : messageAreas(dirty)) {
        const QByteArray message = programMessage(m_renderer, m_screen, area);
        for (QWebSocket* client : std::vector<QWebSocket*>(m_program))
            Connections::send(client, message, true);
    }
}

} // namespace quorvel::feed

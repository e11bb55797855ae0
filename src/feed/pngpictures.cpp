#include "feed/pngpictures.h"

#include "overlay/layout.h"
#include "overlay/renderer.h"
#include "overlay/screen.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QThread>

#include <atomic>

namespace quorvel::feed {

namespace {
std::atomic<int> g_onMainThread{0};
} // namespace

QImage programPicture(overlay::Renderer& renderer, const overlay::Screen& screen, const QRect& area)
{
    return renderer.renderGraphics(screen, area, overlay::kTransparentKey);
}

QImage windowPicture(overlay::Renderer& renderer, const overlay::Screen& screen)
{
    const QRect area(0, 0, screen.clientWidth(), screen.clientHeight());
    QImage image(area.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    renderer.paintWindow(painter, screen, area);
    return image;
}

QByteArray pngBytes(const QImage& image)
{
    // Qt's PNG writer takes its zlib level from the quality: (100 - quality) * 9 / 91. The
    // feed's pictures are mostly flat colour, and deflate's fastest level (80, level 1)
    // makes them some 50 times smaller than stored for a fifth more time (bench_feed).
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        g_onMainThread.fetch_add(1, std::memory_order_relaxed);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 80);
    return bytes;
}

int pngBytesOnMainThread()
{
    return g_onMainThread.load(std::memory_order_relaxed);
}

} // namespace quorvel::feed

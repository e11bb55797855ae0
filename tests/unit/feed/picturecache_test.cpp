// The picture cache over a real screen model and renderer, with Qt's own thread pool
// encoding: what an encoding leaves behind, and how often a kind is grabbed.
#include "feed/picturecache.h"
#include "feed/pngpictures.h"

#include "base/config.h"
#include "overlay/layout.h"
#include "overlay/renderer.h"
#include "overlay/screen.h"
#include "wait.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace quorvel;
using feed::PictureCache;
using overlay::El;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

namespace {

constexpr int kWaitMs = 20000;

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

class PictureCacheTest : public ::testing::Test {
protected:
    void SetUp() override { screen.setTextMeasure(overlay::rendererTextMeasure()); }

    // A change of a time's box, as the feed hears of it.
    void change(int n)
    {
        screen.setText(El::lbl60A, QByteArray::number(1000 + n));
        cache.changed(false);
    }

    overlay::Screen screen;
    overlay::Renderer renderer;
    PictureCache cache{renderer, screen};
    QObject context;
};

} // namespace

// A client asking for the strip after every change: once each picture is served, nothing of
// its encoding stays but the current picture.
TEST_F(PictureCacheTest, APictureServedAfterEachChangeLeavesNothingBehind)
{
    cache.setInterval(0);
    int served = 0;
    const auto cycles = [&](int count) {
        for (int i = 0; i < count; ++i) {
            change(served);
            const int before = served;
            cache.request(PictureCache::Kind::Strip, &context,
                          [&](const QByteArray& png) { served += !png.isEmpty(); });
            ASSERT_TRUE(waitUntil([&] { return served > before; }, kWaitMs)) << "change " << i;
        }
    };
    cycles(50); // the thread pool's threads and the allocator's arenas under way
    ASSERT_TRUE(waitUntil([&] { return cache.encoding() == 0; }, kWaitMs));
    const qint64 start = residentBytes();
    cycles(1000);
    EXPECT_EQ(cache.encoded(), 1050);
    EXPECT_TRUE(waitUntil([&] { return cache.encoding() == 0; }, kWaitMs)) << cache.encoding() << " still held";
    // AddressSanitizer keeps freed memory in quarantine, so resident memory says nothing of
    // what the cache holds there; no job held is still required.
    if (!kUnderAddressSanitizer) {
        EXPECT_LT(residentBytes() - start, 5 * 1024 * 1024) << "after 1000 strips";
    }
}

// Requests of every kind after every change, as fast as the changes come: each kind is
// grabbed at most once per interval, and what is served after the last change is the screen
// as it is then, not a picture from before it.
TEST_F(PictureCacheTest, AKindIsGrabbedAtMostOncePerIntervalAndNeverServedStale)
{
    ASSERT_EQ(PictureCache::kDefaultIntervalMs, 100);
    int asked = 0, served = 0;
    QByteArray lastStrip;
    QElapsedTimer span;
    span.start();
    int changes = 0;
    while (span.elapsed() < 1500) {
        change(changes++);
        for (PictureCache::Kind kind :
             {PictureCache::Kind::Program, PictureCache::Kind::Strip, PictureCache::Kind::Window}) {
            ++asked;
            cache.request(kind, &context, [&](const QByteArray&) { ++served; });
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    change(changes++);
    ++asked;
    cache.request(PictureCache::Kind::Strip, &context, [&](const QByteArray& png) {
        ++served;
        lastStrip = png;
    });
    ASSERT_TRUE(waitUntil([&] { return served == asked; }, kWaitMs)) << served << " of " << asked;
    const qint64 elapsedMs = span.elapsed();
    // three kinds, each at most once per interval over the span, and once at its start
    const qint64 bound = 3 * (elapsedMs / PictureCache::kDefaultIntervalMs + 1);
    EXPECT_LE(cache.encoded(), bound) << changes << " changes, " << asked << " requests in " << elapsedMs << " ms";
    EXPECT_GT(changes, 2 * bound) << "the changes did not come faster than the bound";

    // the same pixels as the screen's strip now, through the same PNG
    const QRect strip(0, 0, screen.clientWidth(), kStripHeight);
    const QImage now = QImage::fromData(feed::pngBytes(feed::programPicture(renderer, screen, strip)), "PNG");
    EXPECT_EQ(QImage::fromData(lastStrip, "PNG"), now);
}

// Pictures of all kinds asked for at once are grabbed one a turn of the event loop, so that
// the window's other work comes between two grabs, never inside the request itself.
TEST_F(PictureCacheTest, KindsAskedForTogetherAreGrabbedOneATurn)
{
    cache.setInterval(0);
    int served = 0;
    for (PictureCache::Kind kind : {PictureCache::Kind::Program, PictureCache::Kind::Strip, PictureCache::Kind::Window})
        cache.request(kind, &context, [&](const QByteArray&) { ++served; });
    EXPECT_EQ(cache.encoded(), 0);
    int turns = 0;
    const QDeadlineTimer deadline(kWaitMs);
    while (served < 3 && !deadline.hasExpired()) {
        const int before = cache.encoded();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        EXPECT_LE(cache.encoded() - before, 1) << "turn " << turns;
        ++turns;
    }
    EXPECT_EQ(served, 3);
    EXPECT_EQ(cache.encoded(), 3);
}

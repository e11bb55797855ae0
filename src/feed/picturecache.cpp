#include "feed/picturecache.h"

#include "base/config.h"
#include "feed/pngpictures.h"
#include "overlay/layout.h"
#include "overlay/screen.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace quorvel::feed {

PictureCache::PictureCache(overlay::Renderer& renderer, const overlay::Screen& screen, QObject* parent)
    : QObject(parent)
    , m_renderer(renderer)
    , m_screen(screen)
{
    for (Kind kind : {Kind::Program, Kind::Strip, Kind::Window}) {
        QTimer& timer = m_entries[size_t(kind)].nextGrab;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, this, [this, kind] { grab(kind); });
    }
}

PictureCache::~PictureCache()
{
    // An encoding still running finishes on its own; nobody waits for it any more.
    for (Job& job : m_jobs)
        delete job.watcher;
}

void PictureCache::request(Kind kind, QObject* context, std::function<void(const QByteArray&)> done)
{
    Entry& entry = m_entries[size_t(kind)];
    if (!entry.png.isEmpty()) {
        done(entry.png);
        return;
    }
    if (entry.job) {
        entry.job->waiting.push_back({context, std::move(done)});
        return;
    }
    entry.waiting.push_back({context, std::move(done)});
    if (entry.nextGrab.isActive())
        return;
    grab(kind);
}

void PictureCache::grab(Kind kind)
{
    Entry& entry = m_entries[size_t(kind)];
    std::erase_if(entry.waiting, [](const Waiter& w) { return !w.context; });
    if (entry.waiting.empty())
        return; // all who asked are gone
    // (a timer may come a little early: the interval is counted here)
    const qint64 wait = entry.lastGrab.isValid() ? m_intervalMs - entry.lastGrab.elapsed() : 0;
    if (wait > 0) {
        entry.nextGrab.start(int(wait));
        return;
    }
    // Only the grab is done here, on the window's thread: the model is read where it
    // changes. Its encoding, some ten times the work, runs on another.
    const QRect client(0, 0, m_screen.clientWidth(), m_screen.clientHeight());
    QImage image;
    switch (kind) {
    case Kind::Program: image = programPicture(m_renderer, m_screen, client); break;
    case Kind::Strip:
        image = programPicture(m_renderer, m_screen, client & QRect(0, 0, client.width(), kStripHeight));
        break;
    case Kind::Window: image = windowPicture(m_renderer, m_screen); break;
    }
    entry.lastGrab.start();
    Job& job = m_jobs.emplace_back();
    job.kind = kind;
    job.waiting = std::exchange(entry.waiting, {});
    job.watcher = new QFutureWatcher<QByteArray>;
    entry.job = &job;
    Job* const running = &job;
    connect(job.watcher, &QFutureWatcher<QByteArray>::finished, this, [this, running] { finished(running); });
    job.watcher->setFuture(QtConcurrent::run([image] { return pngBytes(image); }));
    ++m_encoded;
}

void PictureCache::finished(Job* job)
{
    const QByteArray png = job->watcher->result();
    const std::vector<Waiter> waiting = std::exchange(job->waiting, {});
    Entry& entry = m_entries[size_t(job->kind)];
    // kept only when nothing changed while it was encoded
    if (entry.job == job) {
        entry.job = nullptr;
        entry.png = png;
    }
    // The job goes now, and its watcher once it is back from saying it finished: what an
    // encoding leaves behind is its picture in the entry, as long as it is current.
    job->watcher->deleteLater();
    m_jobs.remove_if([job](const Job& j) { return &j == job; });
    // A waiter may ask again at once (a connection's end starts its address's next request).
    for (const Waiter& waiter : waiting)
        if (waiter.context)
            waiter.done(png);
}

void PictureCache::changed(bool operatorOnly)
{
    for (Kind kind : {Kind::Program, Kind::Strip, Kind::Window}) {
        if (operatorOnly && kind != Kind::Window)
            continue;
        Entry& entry = m_entries[size_t(kind)];
        entry.png.clear();
        // who asked before the change still gets the picture it asked for
        entry.job = nullptr;
    }
}

} // namespace quorvel::feed

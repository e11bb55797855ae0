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
    m_nextGrab.setSingleShot(true);
    m_nextGrab.setTimerType(Qt::PreciseTimer);
    connect(&m_nextGrab, &QTimer::timeout, this, &PictureCache::grabNext);
    m_encoder.setMaxThreadCount(1);
}

PictureCache::~PictureCache()
{
    // An encoding still running finishes (the pool waits for it); nobody waits for it any
    // more.
    m_encoder.clear();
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
    scheduleGrab();
}

qint64 PictureCache::grabDueIn(Kind kind) const
{
    const Entry& entry = m_entries[size_t(kind)];
    if (entry.waiting.empty() || entry.encoding)
        return -1;
    return entry.lastGrab.isValid() ? std::max<qint64>(0, m_intervalMs - entry.lastGrab.elapsed()) : 0;
}

void PictureCache::scheduleGrab()
{
    qint64 soonest = -1;
    for (Kind kind : {Kind::Program, Kind::Strip, Kind::Window}) {
        const qint64 due = grabDueIn(kind);
        if (due >= 0 && (soonest < 0 || due < soonest))
            soonest = due;
    }
    if (soonest < 0)
        return;
    if (!m_nextGrab.isActive() || m_nextGrab.remainingTime() > soonest)
        m_nextGrab.start(int(soonest));
}

void PictureCache::grabNext()
{
    // One grab a turn: the program's picture takes a few milliseconds, and the window's
    // other work (its clock, its messages) comes between two of them.
    for (Kind kind : {Kind::Program, Kind::Strip, Kind::Window})
        if (grabDueIn(kind) == 0) {
            grab(kind);
            break;
        }
    scheduleGrab();
}

void PictureCache::grab(Kind kind)
{
    Entry& entry = m_entries[size_t(kind)];
    std::erase_if(entry.waiting, [](const Waiter& w) { return !w.context; });
    if (entry.waiting.empty())
        return; // all who asked are gone
    // Only the grab is done here, on the window's thread: the model is read where it
    // changes. Its encoding, several times the work, runs on the encoder's.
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
    entry.encoding = true;
    Job& job = m_jobs.emplace_back();
    job.kind = kind;
    job.waiting = std::exchange(entry.waiting, {});
    job.watcher = new QFutureWatcher<QByteArray>;
    entry.job = &job;
    Job* const running = &job;
    connect(job.watcher, &QFutureWatcher<QByteArray>::finished, this, [this, running] { finished(running); });
    job.watcher->setFuture(QtConcurrent::run(&m_encoder, [image] { return pngBytes(image); }));
    ++m_encoded;
}

void PictureCache::finished(Job* job)
{
    const QByteArray png = job->watcher->result();
    const std::vector<Waiter> waiting = std::exchange(job->waiting, {});
    Entry& entry = m_entries[size_t(job->kind)];
    entry.encoding = false;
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
    // who asked after a change while this was encoded
    scheduleGrab();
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

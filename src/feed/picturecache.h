#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <array>
#include <functional>
#include <list>
#include <vector>

namespace quorvel::overlay {
class Renderer;
class Screen;
} // namespace quorvel::overlay

namespace quorvel::feed {

// The feed's pictures as PNG, each made once per change of the screen and kept until the
// next one. The picture is grabbed on the window's thread, which owns the model, and the
// PNG encoded on a thread of the cache's own, so that clients asking for pictures in a loop
// do not hold up the air. A kind is grabbed at most once per change, at most once per
// interval (ten times a second), and not while its last picture is still being encoded:
// who asks sooner after a change waits for the next grab, and gets the screen as it is
// then, never one older than its asking. Grabs go one a turn of the event loop.
class PictureCache : public QObject {
    Q_OBJECT
public:
    enum class Kind { Program, Strip, Window };
    static constexpr int kDefaultIntervalMs = 100;

    PictureCache(overlay::Renderer& renderer, const overlay::Screen& screen, QObject* parent = nullptr);
    ~PictureCache() override;

    // The least time between two grabs of one kind. Tests make it 0.
    void setInterval(int ms) { m_intervalMs = ms; }

    // Calls `done` with the picture's PNG once there is one, unless `context` is gone by
    // then: at once when it was made since the last change, else once it is encoded.
    void request(Kind kind, QObject* context, std::function<void(const QByteArray&)> done);
    // What was shown changed; `operatorOnly` when it was only the operator's widgets, which
    // the program's pictures leave out.
    void changed(bool operatorOnly);
    // How many pictures were encoded so far.
    int encoded() const { return m_encoded; }
    // Encodings under way, for the current screen or an earlier one.
    int encoding() const { return int(m_jobs.size()); }

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(const QByteArray&)> done;
    };
    struct Job {
        Kind kind;
        QFutureWatcher<QByteArray>* watcher = nullptr; // deleted once it has said it finished
        std::vector<Waiter> waiting;
    };
    struct Entry {
        QByteArray png; // empty: not made since the last change
        Job* job = nullptr; // being encoded, as the screen is now
        bool encoding = false; // a picture of this kind, current or not
        std::vector<Waiter> waiting; // for the next grab
        QElapsedTimer lastGrab; // invalid: never grabbed
    };

    // How long until `kind` may be grabbed; -1 when nobody waits for it or it is being
    // encoded.
    qint64 grabDueIn(Kind kind) const;
    void scheduleGrab();
    void grabNext();
    void grab(Kind kind);
    void finished(Job* job);

    overlay::Renderer& m_renderer;
    const overlay::Screen& m_screen;
    std::array<Entry, 3> m_entries;
    std::list<Job> m_jobs; // running, current or not
    QTimer m_nextGrab;
    QThreadPool m_encoder; // one thread: the other processor stays the window's
    int m_intervalMs = kDefaultIntervalMs;
    int m_encoded = 0;
};

} // namespace quorvel::feed

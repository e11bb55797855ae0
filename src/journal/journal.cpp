/*
 * Entries are stamped and queued on the calling thread, and a writer thread hands them to a
 * JournalSink in batches. push appends each entry under m_mutex to a deque bounded by weighed
 * bytes and wakes the writer. run takes the whole queue at once, writes it outside the lock, then
 * copies the sink's recording flag and size back for status(). An entry that does not fit is
 * dropped and counted, and the next one that fits is preceded by a mark giving the count. The
 * destructor sets m_ending and joins, and the writer drains the queue first.
 */
#include "journal/journal.h"

#include "base/failure.h"

#include <QDateTime>

#include <chrono>

namespace quorvel::journal {
namespace {

// What an entry weighs in the queue: its bytes and a line's stamp.
constexpr qint64 kEntryOverhead = 64;

// Steady-clock milliseconds do not jump when the wall clock is set, so the delays between journal
// lines come from these.
qint64 monotonicNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Forwards each call unchanged to a JournalFolder, which is called only from the writer thread.
class FolderSink : public JournalSink {
public:
    FolderSink(const QString& folder, qint64 maxBytes)
        : m_folder(folder, maxBytes)
    {
    }
    void write(const std::vector<Entry>& batch) override { m_folder.write(batch); }
    TextList takeReports() override { return m_folder.takeReports(); }
    bool recording() const override { return m_folder.recording(); }
    qint64 todayBytes() const override { return m_folder.todayBytes(); }

private:
    JournalFolder m_folder;
};

} // namespace

Journal::Journal(std::unique_ptr<JournalSink> sink, qint64 queueBytes)
    : m_sink(std::move(sink))
    , m_queueBytes(queueBytes)
{
    // The thread starts in the body, so every member it touches is already constructed.
    m_writer = std::thread([this] { run(); });
}

Journal::~Journal()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_one();
    m_writer.join();
}

void Journal::chunk(const Text& bytes)
{
    push(Entry::Kind::Chunk, bytes);
}

void Journal::mark(const Text& words)
{
    Text line = "!mark " + words;
    // Directives are written to the file unescaped, so a line end here would split the journal
    // line.
    line.replace('\r', ' ').replace('\n', ' ');
    push(Entry::Kind::Directive, line);
}

void Journal::cameraBox(bool ticked)
{
    push(Entry::Kind::Directive, ticked ? kCameraBoxTicked : kCameraBoxUnticked);
}

void Journal::directive(const Text& line)
{
    push(Entry::Kind::Directive, line);
}

Journal::Status Journal::status() const
{
    const std::lock_guard lock(m_mutex);
    return {m_recording, m_todayBytes, m_droppedTotal};
}

void Journal::push(Entry::Kind kind, const Text& text)
{
    // Both stamps are taken before the lock, so waiting for the writer does not delay them.
    Entry entry{kind, text, QDateTime::currentMSecsSinceEpoch(), monotonicNowMs()};
    quint64 droppedNow = 0;
    {
        const std::lock_guard lock(m_mutex);
        // For example, a 1000-byte chunk weighs 1064 against the limit.
        const qint64 weight = entry.text.size() + kEntryOverhead;
        if (m_queuedBytes + weight > m_queueBytes) {
            ++m_droppedSinceSaid;
            ++m_droppedTotal;
            return;
        }
        // The count covers every entry dropped since the last one that fit; the mark goes in ahead
        // of this entry, so it sits where the loss happened.
        if (m_droppedSinceSaid > 0) {
            // Where the lost entries were, the journal says so.
            droppedNow = m_droppedSinceSaid;
            m_droppedSinceSaid = 0;
            Entry lost{Entry::Kind::Directive,
                       format("!mark %llu entries dropped here: the journal's queue was full",
                              static_cast<unsigned long long>(droppedNow)),
                       entry.wallMs, entry.monotonicMs};
            m_queuedBytes += lost.text.size() + kEntryOverhead;
            m_queue.push_back(std::move(lost));
        }
        m_queuedBytes += weight;
        m_queue.push_back(std::move(entry));
    }
    m_wake.notify_one();
    // Called on the pushing thread, after the lock is released.
    if (droppedNow > 0 && onReport)
        onReport(format("Journal: %llu entries dropped, the disk did not keep up",
                        static_cast<unsigned long long>(droppedNow)));
}

void Journal::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The predicate guards against spurious wakeups. When ending with entries still queued,
        // they are written before the loop returns.
        m_wake.wait(lock, [this] { return m_ending || !m_queue.empty(); });
        if (m_queue.empty())
            return; // ending, and everything written
        std::vector<Entry> batch(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(m_queue.end()));
        m_queue.clear();
        // The queue is emptied at once, so producers can fill it again while this batch is on
        // disk.
        m_queuedBytes = 0;
        // Disk work runs unlocked, so push never waits on it.
        lock.unlock();
        m_sink->write(batch);
        const TextList reports = m_sink->takeReports();
        const bool recording = m_sink->recording();
        const qint64 todayBytes = m_sink->todayBytes();
        if (!reports.isEmpty())
            report(reports);
        lock.lock();
        // These are only updated after a batch, so status() reports the sink as of the last write.
        m_recording = recording;
        m_todayBytes = todayBytes;
    }
}

void Journal::report(const TextList& lines)
{
    // To the thread that made the journal; dropped if the journal is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, lines] {
            if (onReport) {
                for (const Text& line : lines)
                    onReport(line);
            }
        },
        Qt::QueuedConnection);
}

std::unique_ptr<Journal> makeJournal(const QString& folder, int maxMegabytes)
{
    // The product is taken in 64 bits: 2048 MB is 2147483648 bytes, one past the largest int.
    return std::make_unique<Journal>(std::make_unique<FolderSink>(folder, qint64(maxMegabytes) * 1024 * 1024));
}

} // namespace quorvel::journal

/*
 * Batches of journal entries are written to one text file per local day in a folder, keeping all
 * day files under a byte cap by removing other days' files oldest first. write splits a batch into
 * runs of one date. On each new date, startDay rescans the folder. writeDay turns each run into
 * lines, trims an unfinished last line, prefixes a header or recovery marks, makes room and
 * appends; only a successful write commits the last stamp and the link and camera situation. A
 * failure stops recording, reports once and sets a retry time. While stopped, entries are skipped
 * but their directives still followed, so the file restates the situation when writing resumes.
 * Reports wait in m_reports until takeReports.
 */
#include "journal/journalfolder.h"

#include "base/failure.h"
#include "base/scripttext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::journal {
namespace {

const QRegularExpression& dayFilePattern()
{
    // Only names matching this whole pattern are counted against the cap or ever removed.
    static const QRegularExpression pattern(QStringLiteral("^journal-(\\d{4}-\\d{2}-\\d{2})\\.txt$"));
    return pattern;
}

QDateTime localTime(qint64 wallMs)
{
    return QDateTime::fromMSecsSinceEpoch(wallMs);
}

// The time of day of the last stamped line of a file, or -1.
qint64 lastTimeOfDay(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Only the last 4096 bytes are read, so the stamped line must end within them.
    const qint64 tail = 4096;
    if (file.size() > tail)
        file.seek(file.size() - tail);
    TextList lines = file.readAll().split('\n');
    // After the last line end: nothing, or a line that was never finished.
    lines.removeLast();
    static const QRegularExpression stamp(QStringLiteral("^\\[(\\d{2}):(\\d{2}):(\\d{2})\\.(\\d{3}) "));
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QRegularExpressionMatch m = stamp.match(QString::fromLatin1(*line));
        if (m.hasMatch()) {
            // For example, "[13:05:07.250 " gives ((13*60+5)*60+7)*1000+250 = 47107250.
            return ((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 + m.captured(3).toLongLong()) *
                1000 +
                m.captured(4).toLongLong();
        }
    }
    return -1;
}

// Written only into a file that is empty, after any unfinished line is cut.
Text header(const QDate& day)
{
    const Text name = dayFileName(day).toLatin1();
    return "# quorvel journal of " + day.toString(Qt::ISODate).toLatin1() +
        ": every chunk the overlay read from its timing link, as received, and what\n"
        "# happened to the link between them. Play it back with\n"
        "#   quorvel-sim --script " +
        name +
        " [--speed N] [--from HH:MM:SS] [--to HH:MM:SS]\n"
        "# A line: [time of day, monotonic ms] milliseconds since the line before, then the bytes\n"
        "# (escapes as in race scripts) or a directive.\n";
}

} // namespace

QString dayFileName(const QDate& day)
{
    // ISO dates make names sort by date, which the name comparisons in startDay rely on.
    return QStringLiteral("journal-%1.txt").arg(day.toString(Qt::ISODate));
}

Text journalLine(const Entry& entry, qint64 delayMs)
{
    const QTime time = localTime(entry.wallMs).time();
    // For example, "[09:30:00.125 123456] 250 " comes before the text. A negative delay, from a
    // clock that went back, is written as 0.
    Text line = format("[%02d:%02d:%02d.%03d %lld] %lld ", time.hour(), time.minute(), time.second(), time.msec(),
                       static_cast<long long>(entry.monotonicMs), static_cast<long long>(std::max<qint64>(delayMs, 0)));
    // Chunks are escaped so any bytes fit on one line; directives go in as they are.
    line += entry.kind == Entry::Kind::Chunk ? escapeScriptText(entry.text) : entry.text;
    line += '\n';
    return line;
}

JournalFolder::JournalFolder(QString folder, qint64 maxBytes)
    : m_folder(std::move(folder))
    , m_maxBytes(maxBytes)
{
}

void JournalFolder::write(const std::vector<Entry>& batch)
{
    // At the process's very end (the display gone, when Qt ends the process itself) the
    // local date may no longer be worked out: such a line goes to the day's file it was
    // going to, never to a file of no date.
    const auto dayOf = [this](qint64 wallMs) {
        const QDate day = localTime(wallMs).date();
        return day.isValid() || !m_day.isValid() ? day : m_day;
    };
    size_t begin = 0;
    // The batch is cut into runs of consecutive entries with one date. Entries at 23:59:59.900 and
    // 00:00:00.100 form two runs, and the second starts a new day.
    while (begin < batch.size()) {
        const QDate day = dayOf(batch[begin].wallMs);
        size_t end = begin + 1;
        while (end < batch.size() && dayOf(batch[end].wallMs) == day)
            ++end;
        if (day != m_day)
            startDay(day);
        writeDay(batch, begin, end);
        begin = end;
    }
}

TextList JournalFolder::takeReports()
{
    TextList reports;
    reports.swap(m_reports);
    return reports;
}

void JournalFolder::startDay(const QDate& day)
{
    // This holds only on the first call since construction, when m_day has never been set.
    const bool firstDay = !m_day.isValid();
    m_day = day;
    if (m_stopped) {
        // A new day, a new try; what the old day lost is its own file's gap.
        m_stopped = false;
        m_stoppedForTheDay = false;
        m_lostFromWallMs = -1;
    }
    // The list is rebuilt from the folder, sorted by name and therefore oldest first. Today's file
    // is never in it, so makeRoom never removes it. m_seen is kept, so a new day's file restates
    // the link and camera situation.
    m_olderDays.clear();
    m_olderBytes = 0;
    m_todayBytes = 0;
    const QString today = dayFileName(day);
    const QFileInfoList files = QDir(m_folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        if (!dayFilePattern().match(file.fileName()).hasMatch())
            continue;
        if (file.fileName() == today) {
            m_todayBytes = file.size();
        } else if (file.fileName() < today) {
            m_olderDays.emplace_back(file.filePath(), file.size());
            m_olderBytes += file.size();
        } else {
            // A day after today (the clock went back): kept, counted, removed first.
            m_olderDays.insert(m_olderDays.begin(), {file.filePath(), file.size()});
            m_olderBytes += file.size();
        }
    }
    // The first line of a start continues a file written before it by its time of day;
    // a new day's file starts from nothing.
    m_haveLast = false;
    // Only a file written by an earlier run on this same day continues from its last time of day.
    // Otherwise the first line's delay is 0.
    m_lastTimeOfDayMs = firstDay && m_todayBytes > 0 ? lastTimeOfDay(QDir(m_folder).filePath(today)) : -1;
}

bool JournalFolder::makeRoom(qint64 needed)
{
    // With a cap of 100 MiB, older days at 95, today at 4 and 2 needed, files are removed from the
    // front until 101 drops to 100 or less. A file already gone counts as removed.
    while (m_olderBytes + m_todayBytes + needed > m_maxBytes && !m_olderDays.empty()) {
        const auto [path, size] = m_olderDays.front();
        if (!QFile::remove(path) && QFile::exists(path))
            return false;
        m_olderBytes -= size;
        m_olderDays.erase(m_olderDays.begin());
    }
    // False also when removing every older day still leaves too little room.
    return m_olderBytes + m_todayBytes + needed <= m_maxBytes;
}

void JournalFolder::Situation::follow(const Entry& entry)
{
    // Only directives change the situation; chunks and marks pass by.
    if (entry.kind != Entry::Kind::Directive)
        return;
    if (entry.text == "!wait-connection")
        linkUp = true;
    else if (entry.text == "!close" || entry.text == "!reset")
        linkUp = false;
    else if (entry.text == kCameraBoxTicked)
        cameraTicked = true;
    else if (entry.text == kCameraBoxUnticked)
        cameraTicked = false;
}

void JournalFolder::skip(const std::vector<Entry>& batch, size_t begin, size_t end)
{
    // Only the first skipped entry's time is kept, so the gap mark names when the loss began.
    if (m_lostFromWallMs < 0)
        m_lostFromWallMs = batch[begin].wallMs;
    // Directives are followed even while unwritten, so the restated situation stays current.
    for (size_t i = begin; i < end; ++i)
        m_seen.follow(batch[i]);
}

namespace {

Text systemReason(int error)
{
    return QByteArray(std::strerror(error));
}

// Cuts a file that ends in the middle of a line back to its last whole line. The bytes
// cut, or -1 (errno set) when the file could not be read or cut.
qint64 endAtWholeLine(int fd, qint64 size)
{
    if (size == 0)
        return 0;
    char last = 0;
    if (::pread(fd, &last, 1, size - 1) != 1)
        return -1;
    if (last == '\n')
        return 0;
    qint64 keep = 0;
    char block[64 * 1024];
    // Searches backward in 64 KiB blocks for the last newline, starting before the last byte,
    // which is known not to be one. For "abc\nde" (size 6) it finds byte 3, keeps 4 bytes and
    // returns 2. With no newline at all, keep stays 0 and the whole file is cut.
    for (qint64 end = size - 1; end > 0 && keep == 0;) {
        const qint64 from = std::max<qint64>(0, end - qint64(sizeof block));
        if (::pread(fd, block, size_t(end - from), from) != end - from)
            return -1;
        for (qint64 i = end - from - 1; i >= 0; --i) {
            if (block[i] == '\n') {
                keep = from + i + 1;
                break;
            }
        }
        end = from;
    }
    if (::ftruncate(fd, keep) != 0)
        return -1;
    return size - keep;
}

bool writeWhole(int fd, const Text& bytes)
{
    const char* at = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        // Loops over partial writes and retries on EINTR. A write of zero bytes is reported as
        // EIO, so the caller always finds errno set.
        const ssize_t written = ::write(fd, at, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

Text timeOfDay(qint64 wallMs)
{
    const QTime time = localTime(wallMs).time();
    return format("%02d:%02d:%02d.%03d", time.hour(), time.minute(), time.second(), time.msec());
}

} // namespace

void JournalFolder::writeDay(const std::vector<Entry>& batch, size_t begin, size_t end)
{
    const Entry& first = batch[begin];
    // While stopped, a run is skipped if the folder is full for the day or the first entry comes
    // before the retry time.
    if (m_stopped && (m_stoppedForTheDay || first.monotonicMs < m_retryAtMs)) {
        skip(batch, begin, end);
        return;
    }

    // The batch's lines, and what the file will tell once they are in it.
    const Situation before = m_seen;
    Situation after = before;
    bool haveLast = m_haveLast;
    qint64 lastMonotonicMs = m_lastMonotonicMs;
    Text body;
    for (size_t i = begin; i < end; ++i) {
        const Entry& e = batch[i];
        qint64 delay = 0;
        // The delay is measured from the previous line's monotonic stamp. For the first line of a
        // continued file, it is the time of day since the file's last stamp instead, for example
        // 47110000 - 47107250 = 2750.
        if (haveLast) {
            delay = e.monotonicMs - lastMonotonicMs;
        } else if (m_lastTimeOfDayMs >= 0) {
            delay = localTime(e.wallMs).time().msecsSinceStartOfDay() - m_lastTimeOfDayMs;
        }
        haveLast = true;
        lastMonotonicMs = e.monotonicMs;
        body += journalLine(e, delay);
        after.follow(e);
    }

    const QString path = QDir(m_folder).filePath(dayFileName(m_day));
    const QByteArray nativePath = QFile::encodeName(path);
    const Text shownPath = QDir::toNativeSeparators(path).toLocal8Bit();
    // Skips the run and stops recording, with the retry counted from the run's first entry.
    const auto failed = [&](int error) {
        skip(batch, begin, end);
        fail("Journal: cannot write " + shownPath + " (" + systemReason(error) + "), it tries again in a minute",
             first.monotonicMs);
    };

    // O_RDWR lets endAtWholeLine read the file through pread. O_APPEND sends every write to the
    // current end, including after a truncate.
    int fd = ::open(nativePath.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    // Retried only when the folder itself is missing. Its older day files went with it, so they
    // are no longer counted.
    if (fd < 0 && errno == ENOENT && !QFileInfo::exists(m_folder)) {
        // The folder went away (removed by hand, a disk unmounted): made again.
        if (QDir().mkpath(m_folder)) {
            m_reports.append("Journal: the folder " + QDir::toNativeSeparators(m_folder).toLocal8Bit() +
                             " was gone, made again");
            m_olderDays.clear();
            m_olderBytes = 0;
        }
        fd = ::open(nativePath.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    }
    if (fd < 0) {
        failed(errno);
        return;
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        failed(error);
        return;
    }
    const qint64 cut = endAtWholeLine(fd, st.st_size);
    if (cut < 0) {
        const int error = errno;
        ::close(fd);
        failed(error);
        return;
    }
    const qint64 size = st.st_size - cut;

    Text lines;
    // An empty or emptied file gets the header, then the situation this run starts from, so a
    // replay of this file alone begins with the link up and the camera box ticked.
    if (size == 0) {
        // A new file: the header, then the situation the day's first line meets.
        lines += header(m_day);
        if (before.linkUp)
            lines += journalLine({Entry::Kind::Directive, "!wait-connection", first.wallMs, first.monotonicMs}, 0);
        if (before.cameraTicked)
            lines += journalLine({Entry::Kind::Directive, kCameraBoxTicked, first.wallMs, first.monotonicMs}, 0);
    } else {
        if (cut > 0) {
            lines += journalLine({Entry::Kind::Directive,
                                  format("!mark %lld bytes of a line that was never finished were cut here",
                                         static_cast<long long>(cut)),
                                  first.wallMs, first.monotonicMs},
                                 0);
        }
        if (m_lostFromWallMs >= 0) {
            lines += journalLine({Entry::Kind::Directive,
                                  "!mark the journal could not write from " + timeOfDay(m_lostFromWallMs) +
                                      " until here: what the link read meanwhile is missing",
                                  first.wallMs, first.monotonicMs},
                                 0);
        }
        // m_written is what this file was last told. It differs from before when directives were
        // skipped, and only a link that came up is restated.
        if (before.linkUp && !m_written.linkUp)
            lines += journalLine({Entry::Kind::Directive, "!wait-connection", first.wallMs, first.monotonicMs}, 0);
        if (before.cameraTicked != m_written.cameraTicked) {
            lines += journalLine({Entry::Kind::Directive, before.cameraTicked ? kCameraBoxTicked : kCameraBoxUnticked,
                                  first.wallMs, first.monotonicMs},
                                 0);
        }
    }
    if (cut > 0) {
        m_reports.append("Journal: " + shownPath + " ended in the middle of a line, a write that never finished: " +
                         format("its last %lld bytes were cut", static_cast<long long>(cut)));
    }
    lines += body;

    // The size after any cut is what makeRoom counts as today's.
    m_todayBytes = size;
    if (!makeRoom(lines.size())) {
        ::close(fd);
        skip(batch, begin, end);
        fail(format("Journal: %s is full (at most %lld MB), it records again tomorrow",
                    QDir::toNativeSeparators(m_folder).toLocal8Bit().constData(),
                    static_cast<long long>(m_maxBytes / (1024 * 1024))),
             first.monotonicMs);
        // Set after fail, so the retry time is ignored until startDay clears it on a new date.
        m_stoppedForTheDay = true;
        return;
    }
    if (!writeWhole(fd, lines)) {
        const int error = errno;
        // A line cut short would end the file in the middle of a chunk: back to what was
        // whole before this batch (and if even that fails, the next batch cuts it).
        (void)::ftruncate(fd, size);
        ::close(fd);
        failed(error);
        return;
    }
    if (::close(fd) != 0) {
        // Some file systems say only now that the bytes did not land.
        const int error = errno;
        (void)::truncate(nativePath.constData(), size);
        failed(error);
        return;
    }

    // Reached only after a successful write, so the file and m_written agree.
    m_todayBytes = size + lines.size();
    m_haveLast = haveLast;
    m_lastMonotonicMs = lastMonotonicMs;
    m_seen = after;
    m_written = after;
    if (m_stopped) {
        m_stopped = false;
        m_reports.append("Journal: records again in " + shownPath +
                         (m_lostFromWallMs >= 0 ? " (nothing from " + timeOfDay(m_lostFromWallMs) + ")" : Text()));
    }
    m_lostFromWallMs = -1;
}

void JournalFolder::fail(const Text& why, qint64 monotonicMs)
{
    // The retry time moves on with every failure, but the report is only appended on the first
    // one.
    m_retryAtMs = monotonicMs + kRetryMs;
    if (m_stopped)
        return; // said already
    m_stopped = true;
    m_reports.append(why);
}

} // namespace quorvel::journal

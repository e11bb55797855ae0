// A race day whose journal met a full disk, then a start after a write that never
// finished: the simulator still takes the day and plays every chunk that was kept.

#include "journal/journalfolder.h"
#include "threadmount.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

using namespace quorvel;
using namespace quorvel::journal;

namespace {

const QDate kDay(2026, 12, 11);

Entry at(const QTime& time, qint64 monotonicMs, const Text& text, Entry::Kind kind = Entry::Kind::Chunk)
{
    return {kind, text, QDateTime(kDay, time).toMSecsSinceEpoch(), monotonicMs};
}

// Takes every page the file system under `folder` has left, with a file of its own.
QString fillUp(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("filler"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    const std::string page(4096, 'x');
    while (fd >= 0 && ::write(fd, page.data(), page.size()) > 0) { }
    ::close(fd);
    return path;
}

} // namespace

TEST(JournalFullDisk, ADayThatFilledTheDiskAndStartedAgainPlaysInTheSimulator)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString day = QDir(dir.path()).filePath(dayFileName(kDay));
    Text kept;
    {
        const TmpfsMount small(dir.path(), 64 * 1024);
        if (!small.error().empty())
            GTEST_SKIP() << "no tmpfs mount here: " << small.error();
        {
            JournalFolder folder(dir.path(), 1 << 20);
            folder.write({at(QTime(14, 40), 1000, "!wait-connection", Entry::Kind::Directive),
                          at(QTime(14, 40, 1), 2000, "RA:0.412@")});
            ASSERT_TRUE(folder.takeReports().isEmpty());
            const QString filler = fillUp(dir.path());
            // The disk fills in the middle of this chunk's line.
            folder.write({at(QTime(14, 40, 16, 316), 17316, Text(6000, 'f'))});
            const TextList reports = folder.takeReports();
            ASSERT_EQ(reports.size(), 1);
            EXPECT_TRUE(reports[0].contains("No space left on device")) << reports[0].constData();
            ASSERT_TRUE(QFile::remove(filler));
        }
        // A write that never finished (the power went) left a stamp without its line.
        {
            QFile file(day);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
            file.write("[14:40:16.316");
        }
        // The overlay starts again.
        JournalFolder again(dir.path(), 1 << 20);
        again.write({at(QTime(14, 40, 2), 5, "RB:0.399@")});
        QFile file(day);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        kept = file.readAll();
    }
    // At the office: the day, and an end for the simulator.
    const QString script = dir.filePath(QStringLiteral("day.txt"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kept + "0 !quit\n");
    }
    QProcess simulator;
    simulator.setProcessChannelMode(QProcess::MergedChannels);
    simulator.start(QStringLiteral(QUORVEL_SIM),
                    {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:3335"), QStringLiteral("--script"), script,
                     QStringLiteral("--speed"), QStringLiteral("4")});
    QByteArray log;
    ASSERT_TRUE(waitUntil(
        [&] {
            log += simulator.readAll();
            return log.contains("listening tcp") || simulator.state() == QProcess::NotRunning;
        },
        10000));
    ASSERT_TRUE(log.contains("listening tcp")) << "the simulator refused the day:\n"
                                               << log.constData() << "\n"
                                               << kept.constData();
    QTcpSocket overlay;
    QByteArray received;
    QObject::connect(&overlay, &QTcpSocket::readyRead, [&] { received += overlay.readAll(); });
    overlay.connectToHost(QStringLiteral("127.0.0.1"), 3335);
    const bool ended = waitUntil([&] { return simulator.state() == QProcess::NotRunning; }, 30000);
    log += simulator.readAll();
    if (!ended) {
        simulator.kill();
        simulator.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << log.constData();
    EXPECT_EQ(simulator.exitCode(), 0) << log.constData();
    const QByteArray expected("RA:0.412@RB:0.399@");
    EXPECT_TRUE(waitUntil([&] { return received.size() >= expected.size(); }, 10000)) << log.constData();
    EXPECT_EQ(received, expected) << log.constData();
}

#include "race/photo/photowriter.h"

#include "race/photo/photoerrors.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace quorvel::race {
namespace {

// A name in the photo's folder that no photo has and no other writer picks: the bytes go
// there first, and the finished file takes the photo's name at once.
QByteArray partName(const QString& path)
{
    static std::atomic<unsigned> counter{0};
    const QString folder = QFileInfo(path).path();
    return QFile::encodeName(folder) + "/.quorvel-" + QByteArray::number(::getpid()) + '-' +
        QByteArray::number(counter.fetch_add(1)) + ".part";
}

// Writes every byte to the open file; the system's error when it cannot.
int writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        data += written;
        left -= written;
    }
    return 0;
}

} // namespace

void writePhotoFile(const QString& path, const QByteArray& bytes)
{
    if (path.endsWith(u'/'))
        throw cannotCreateFile(path, systemReason(EISDIR)); // an empty name: the folder itself
    const QByteArray part = partName(path);
    const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        throw cannotCreateFile(path, systemReason(errno));
    int error = writeAll(fd, bytes);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // Renamed over the old file, not written into it: another account of the group that
    // shares the folder replaces a photo it could not open for writing, and a reader
    // meanwhile has the old photo or the new one, never half of one.
    if (error == 0 && ::rename(part.constData(), QFile::encodeName(path).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(part.constData());
        throw cannotCreateFile(path, systemReason(error));
    }
}

} // namespace quorvel::race

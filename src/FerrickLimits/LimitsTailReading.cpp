#include "FerrickLimits/LimitsTailReading.h"

#include "Platform/posix/RegularFile.h"

#include <cerrno>

#include <unistd.h>

namespace ferrick::limits {

using platform::RegularFile::Status;

std::optional<QByteArray> LiveLimitsTailReader::tail(const QString &path, qint64 maxBytes)
{
    if (maxBytes < 0)
        return std::nullopt;
    auto opened = platform::RegularFile::open(path);
    if (opened.status != Status::Ok)
        return std::nullopt;
    const int fd = opened.fd.get();
    const off_t length = ::lseek(fd, 0, SEEK_END);
    if (length < 0)
        return std::nullopt;
    const off_t start = maxBytes < length ? length - maxBytes : 0;
    // The file may grow between the seek and the read; what is read stops at the
    // length measured here, so the result never exceeds maxBytes.
    QByteArray bytes(qsizetype(length - start), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), start + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break; // truncated meanwhile: what was read is the tail
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

} // namespace ferrick::limits

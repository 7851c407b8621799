/*
 * Opens, reads and inspects files while insisting that they are regular ones. open() checks the
 * descriptor it has just opened rather than the path, so the answer holds for the very file
 * readAll() then reads. Failures travel as a status with a text: readAll() passes on those of
 * open(), which lets read() chain the two without a check between. inspect() and inspectAt() look
 * at a path without opening it.
 */
#include "Platform/posix/RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace ferrick::platform::RegularFile {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

constexpr qint64 readChunkBytes = 64 * 1024;

} // namespace

QString describe(Status status, qint64 maxBytes)
{
    switch (status) {
    case Status::Ok:
        return {};
    case Status::Missing:
        return QStringLiteral("missing");
    case Status::SymbolicLink:
        return QStringLiteral("a symbolic link");
    case Status::NotRegular:
        return QStringLiteral("not a regular file");
    case Status::TooLarge:
        return QStringLiteral("larger than %1 bytes").arg(maxBytes);
    case Status::Unreadable:
        return QStringLiteral("unreadable");
    }
    return {};
}

Opened open(const QString &path, Links links)
{
    Opened opened;
    // O_NOCTTY keeps a terminal at the path from becoming the controlling terminal in the moment
    // before fstat() refuses it.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (links == Links::Refuse)
        flags |= O_NOFOLLOW;
    opened.fd = FileDescriptor(::open(QFile::encodeName(path).constData(), flags));
    if (!opened.fd.isValid()) {
        // Saved at once, because later calls may change errno.
        const int error = errno;
        if (error == ENOENT) {
            opened.status = Status::Missing;
        } else if (error == ELOOP && links == Links::Refuse) {
            // O_NOFOLLOW reports a link as ELOOP. With Links::Follow the same error means too many
            // links in a row, which ends as Unreadable.
            opened.status = Status::SymbolicLink;
        } else if (error == ENXIO) {
            // A socket, or a named pipe opened for writing without a reader.
            opened.status = Status::NotRegular;
        } else {
            opened.status = Status::Unreadable;
            opened.error = errnoText(error);
            return opened;
        }
        opened.error = describe(opened.status);
        return opened;
    }
    if (::fstat(opened.fd.get(), &opened.info) != 0) {
        opened.status = Status::Unreadable;
        // The text is taken before reset(), whose close() could overwrite errno.
        opened.error = errnoText(errno);
        opened.fd.reset();
        return opened;
    }
    if (!S_ISREG(opened.info.st_mode)) {
        opened.status = Status::NotRegular;
        opened.error = describe(opened.status);
        opened.fd.reset();
        return opened;
    }
    opened.status = Status::Ok;
    return opened;
}

Contents readAll(Opened &opened, qint64 maxBytes)
{
    Contents contents;
    contents.status = opened.status;
    contents.info = opened.info;
    contents.error = opened.error;
    if (opened.status != Status::Ok)
        return contents;
    // The caller may have moved past the start (to read a file's end).
    const off_t offset = ::lseek(opened.fd.get(), 0, SEEK_CUR);
    // Only what lies ahead counts against the limit: with 1000 bytes, offset 900 and a `maxBytes`
    // of 200, the remaining 100 are accepted. A failed lseek() counts as offset 0.
    const qint64 remaining = qint64(opened.info.st_size) - (offset > 0 ? qint64(offset) : 0);
    if (remaining > maxBytes) {
        contents.status = Status::TooLarge;
        contents.error = describe(contents.status, maxBytes);
        return contents;
    }
    QByteArray bytes;
    // An offset past the end makes `remaining` negative, hence the lower bound of 0.
    bytes.reserve(qsizetype(std::max<qint64>(remaining, 0)));
    char buffer[readChunkBytes];
    // Reads until end of file instead of relying on the size from fstat(), which may be outdated
    // by now.
    for (;;) {
        const ssize_t n = ::read(opened.fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            contents.status = Status::Unreadable;
            contents.error = errnoText(errno);
            return contents;
        }
        if (n == 0)
            break;
        // Checked before appending, so `bytes` never exceeds the limit; exactly `maxBytes` is
        // still accepted.
        if (bytes.size() + n > maxBytes) {
            // It grew while being read.
            contents.status = Status::TooLarge;
            contents.error = describe(contents.status, maxBytes);
            return contents;
        }
        bytes.append(buffer, n);
    }
    // Set only after a complete read: on a failure the caller gets no partial bytes.
    contents.bytes = std::move(bytes);
    return contents;
}

Contents read(const QString &path, qint64 maxBytes, Links links)
{
    // The descriptor closes when `opened` goes out of scope.
    Opened opened = open(path, links);
    return readAll(opened, maxBytes);
}

Status inspectAt(int folderFd, const QByteArray &name, int *savedErrno)
{
    struct stat info {};
    // Without AT_SYMLINK_NOFOLLOW a link would be judged by its target, and the S_ISLNK test below
    // could never match.
    if (::fstatat(folderFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        const int statError = errno;
        // Written only on failure; on success the caller's value stays untouched.
        if (savedErrno)
            *savedErrno = statError;
        return statError == ENOENT ? Status::Missing : Status::Unreadable;
    }
    if (S_ISLNK(info.st_mode))
        return Status::SymbolicLink;
    if (!S_ISREG(info.st_mode))
        return Status::NotRegular;
    return Status::Ok;
}

Status inspect(const QString &path, QString *error)
{
    int statError = 0;
    // AT_FDCWD resolves a relative path against the current folder, as plain lstat() does; an
    // absolute path ignores it.
    const Status status = inspectAt(AT_FDCWD, QFile::encodeName(path), &statError);
    const QString reason = errnoText(statError);
    // Only Unreadable needs the system's reason; the other states explain themselves, as in "x is
    // a symbolic link".
    if (error && status != Status::Ok)
        *error = status == Status::Unreadable ? QStringLiteral("cannot inspect %1: %2").arg(path, reason)
                                              : QStringLiteral("%1 is %2").arg(path, describe(status));
    return status;
}

} // namespace ferrick::platform::RegularFile

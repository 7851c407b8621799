/*
 * Stores and reads extended attributes in Linux's "user." namespace, which userName() prepends, so
 * callers pass bare names. Both operations use isUnsupported() to tell a file system without such
 * attributes from other failures.
 */
#include "Platform/ExtendedAttributes.h"

#include <QFile>

#include <cerrno>
#include <sys/xattr.h>

namespace ferrick::platform {

namespace {

QByteArray userName(const QString &name)
{
    return QByteArrayLiteral("user.") + name.toUtf8();
}

bool isUnsupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP;
}

} // namespace

ExtendedAttributes::Result PosixExtendedAttributes::set(int fd, const QString &name, const QByteArray &value)
{
    // Flags of 0 create the attribute or replace an existing one.
    if (::fsetxattr(fd, userName(name).constData(), value.constData(), std::size_t(value.size()), 0) == 0)
        return Result::Ok;
    return isUnsupported(errno) ? Result::Unsupported : Result::Failed;
}

std::optional<QByteArray> PosixExtendedAttributes::get(const QString &path, const QString &name, int maxSize,
                                                       bool *unsupported)
{
    if (unsupported)
        *unsupported = false;
    QByteArray value(qMax(maxSize, 0), '\0');
    // lgetxattr() reads a symbolic link itself, not its target. The buffer starts at full
    // `maxSize` and is cut to what arrived: 100 bytes offered and 7 read leave 7.
    const ssize_t n = ::lgetxattr(QFile::encodeName(path).constData(), userName(name).constData(), value.data(),
                                  std::size_t(value.size()));
    if (n < 0) {
        // ERANGE: the value is longer than asked for; it is not this value.
        if (unsupported)
            *unsupported = isUnsupported(errno);
        return std::nullopt;
    }
    value.truncate(qsizetype(n));
    return value;
}

} // namespace ferrick::platform

#include "Platform/SnapshotWriter.h"

#include "Platform/Logger.h"
#include "Platform/posix/FileDescriptor.h"
#include "Platform/posix/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace ferrick::platform {

namespace {

constexpr int maxNameAttempts = 8;
constexpr mode_t snapshotMode = 0600;

const Logger &logger()
{
    static const Logger log(QStringLiteral("app.ferrick"), QStringLiteral("testcontrol"));
    return log;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

QByteArray temporaryName(const QByteArray &targetName)
{
    // 128 random bits from the system source: another local user cannot guess
    // the name and plant a file or link there first (O_EXCL would refuse it anyway).
    quint64 bits[2];
    QRandomGenerator::system()->fillRange(bits);
    return "." + targetName + ".tmp-" + QByteArray::number(bits[0], 16) + QByteArray::number(bits[1], 16);
}

} // namespace

namespace SnapshotWriter {

bool write(const QString &path, const QJsonObject &object, Durability durability)
{
    return writeBytes(path, QJsonDocument(object).toJson(QJsonDocument::Compact), durability);
}

bool writeBytes(const QString &path, const QByteArray &bytes, Durability durability)
{
    QString error;
    if (replace(path, bytes, {durability, Existing::RegularFileOnly, snapshotMode}, &error))
        return true;
    logger().error(QStringLiteral("snapshot not written: %1").arg(error));
    return false;
}

bool replace(const QString &path, const QByteArray &bytes, const Options &options, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.path());
    const QByteArray name = QFile::encodeName(info.fileName());
    if (name.isEmpty())
        return fail(QStringLiteral("\"%1\" names no file").arg(path));

    // Every later step is relative to this descriptor, so the folder cannot be
    // swapped for another between the checks and the rename.
    const FileDescriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isValid())
        return fail(QStringLiteral("cannot open folder of %1: %2").arg(path, errnoText(errno)));

    if (options.existing == Existing::RegularFileOnly) {
        // The data folder's one rule for its files (shared with the databases):
        // a regular file or nothing, never a symbolic link.
        int inspectError = 0;
        const RegularFile::Status target = RegularFile::inspectAt(dir.get(), name, &inspectError);
        if (target == RegularFile::Status::Unreadable)
            return fail(QStringLiteral("cannot inspect %1: %2").arg(path, errnoText(inspectError)));
        if (target != RegularFile::Status::Ok && target != RegularFile::Status::Missing)
            return fail(QStringLiteral("%1 is %2").arg(path, RegularFile::describe(target)));
    }

    QByteArray tempName;
    FileDescriptor file;
    for (int attempt = 0; attempt < maxNameAttempts && !file.isValid(); ++attempt) {
        tempName = temporaryName(name);
        file = FileDescriptor(::openat(dir.get(), tempName.constData(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                       mode_t(options.permissions)));
        if (!file.isValid() && errno != EEXIST)
            break;
    }
    if (!file.isValid())
        return fail(QStringLiteral("cannot create a temporary file next to %1: %2").arg(path, errnoText(errno)));

    const auto discard = [&](const QString &what, int cause) {
        ::unlinkat(dir.get(), tempName.constData(), 0);
        return fail(QStringLiteral("%1 for %2: %3").arg(what, path, errnoText(cause)));
    };

    if (!writeAll(file.get(), bytes))
        return discard(QStringLiteral("write failed"), errno);
    const bool flushed = options.durability == Durability::Flushed;
    if (flushed && ::fsync(file.get()) != 0)
        return discard(QStringLiteral("fsync failed"), errno);
    if (!file.reset())
        return discard(QStringLiteral("close failed"), errno);

    // rename() replaces whatever lies at the name (a link included) instead of
    // following it, so with RegularFileOnly the refusal above is policy, not
    // the only guard.
    if (::renameat(dir.get(), tempName.constData(), dir.get(), name.constData()) != 0)
        return discard(QStringLiteral("rename failed"), errno);

    // Make the rename itself durable; failing here leaves a complete file.
    if (flushed)
        ::fsync(dir.get());
    return true;
}

} // namespace SnapshotWriter

} // namespace ferrick::platform

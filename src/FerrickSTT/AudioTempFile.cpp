/*
 * Creates uniquely named WAV files for audio and writes raw bytes to a descriptor in full.
 */
#include "FerrickSTT/AudioTempFile.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrick::stt {

std::optional<AudioTempFile> AudioTempFile::create(const QString &directory)
{
    const QString name = QStringLiteral("ferrick-stt-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav");
    const QString path = QDir(directory).filePath(name);
    // O_EXCL fails if the name already exists, even as a symbolic link, so no other file is ever
    // opened or overwritten. Mode 0600 limits access to the owner.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    (void)::fchmod(fd, 0600);
    return AudioTempFile{platform::FileDescriptor(fd), path};
}

// Loops because write() may accept only part: of 100 bytes it may take 60, and the next pass sends
// 40. After a failure, earlier parts may already be in the file.
bool writeAllBytes(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            // A zero-byte write sets no errno, so one is supplied for callers that read it.
            errno = EIO;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace ferrick::stt

#pragma once

#include "Platform/posix/FileDescriptor.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace ferrick::stt {

/// A freshly created audio file "ferrick-stt-<UUID>.wav": created exclusively
/// (an existing file is never reused) with mode 0600 whatever the umask.
struct AudioTempFile {
    platform::FileDescriptor fd;
    QString path;

    /// Creates the file in `directory` (which must exist); nothing on failure.
    static std::optional<AudioTempFile> create(const QString &directory);
};

/// Writes all `size` bytes at the current position, retrying short writes and
/// EINTR; false (errno set) on failure.
bool writeAllBytes(int fd, const char *data, std::size_t size);

} // namespace ferrick::stt

#pragma once

#include "Platform/posix/FileDescriptor.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ferrick::stt {

/// Writes a 16 kHz mono 16-bit WAV file of unknown final length piece by piece
/// and patches the header at the end. One writer per file, used by one thread
/// at a time; end it with exactly one of finish() or abandon().
class WavStreamWriter
{
public:
    /// Creates "ferrick-stt-<UUID>.wav" in `directory` (which must exist) holding
    /// the 0-frame header; null when the file cannot be created or written.
    static std::unique_ptr<WavStreamWriter> create(const QString &directory);

    WavStreamWriter(const WavStreamWriter &) = delete;
    WavStreamWriter &operator=(const WavStreamWriter &) = delete;
    ~WavStreamWriter();

    /// Appends samples (clamp rule of WavHeader). True when all were written or
    /// there were none; false when closed, when the write failed (the count is
    /// unchanged, the writer stays open) or when the file would outgrow the
    /// header's size fields.
    bool append(const float *samples, std::size_t count);

    /// Writes the final header and closes. Returns the path, or an empty string
    /// when nothing was appended or a step failed (the file is then deleted).
    /// Only the first finish() or abandon() has an effect.
    QString finish();

    /// Closes and deletes the file.
    void abandon();

    std::int64_t frameCount() const { return m_frameCount; }
    const QString &path() const { return m_path; }

private:
    WavStreamWriter(platform::FileDescriptor fd, QString path);
    void closeAndDelete();

    platform::FileDescriptor m_fd;
    QString m_path;
    std::int64_t m_frameCount = 0;
    bool m_closed = false;
};

} // namespace ferrick::stt

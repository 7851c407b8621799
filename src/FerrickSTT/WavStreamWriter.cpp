/*
 * Streams samples into a temporary WAV file that starts with a 0-frame header, which finish()
 * later overwrites with the real sizes. The frame count grows only after a complete write, so it
 * matches the samples in the file. Destroying a writer neither patches the header nor removes the
 * file, so the owner has to call finish() or abandon().
 */
#include "FerrickSTT/WavStreamWriter.h"

#include "FerrickSTT/AudioTempFile.h"
#include "FerrickSTT/WavHeader.h"

#include <QFile>

#include <unistd.h>

namespace ferrick::stt {

std::unique_ptr<WavStreamWriter> WavStreamWriter::create(const QString &directory)
{
    auto file = AudioTempFile::create(directory);
    if (!file)
        return nullptr;
    const QByteArray header = WavHeader::bytes(0);
    if (!writeAllBytes(file->fd.get(), header.constData(), std::size_t(header.size()))) {
        file->fd.reset();
        QFile::remove(file->path);
        return nullptr;
    }
    return std::unique_ptr<WavStreamWriter>(new WavStreamWriter(std::move(file->fd), file->path));
}

WavStreamWriter::WavStreamWriter(platform::FileDescriptor fd, QString path)
    : m_fd(std::move(fd))
    , m_path(std::move(path))
{
}

WavStreamWriter::~WavStreamWriter() = default;

bool WavStreamWriter::append(const float *samples, std::size_t count)
{
    if (m_closed)
        return false;
    if (count == 0)
        return true;
    // Subtracting from the limit, rather than adding to the count, keeps the check itself from
    // overflowing.
    if (std::int64_t(count) > WavHeader::maxFrameCount - m_frameCount)
        return false;
    const QByteArray data = WavHeader::encodedSamples(samples, count);
    // Remembers where this buffer starts, so that a failed write can be undone. Truncating does
    // not move the file position, which is why the rollback also seeks back.
    const off_t before = ::lseek(m_fd.get(), 0, SEEK_CUR);
    if (!writeAllBytes(m_fd.get(), data.constData(), std::size_t(data.size()))) {
        // A partly written buffer would shift every later sample; cut back to
        // the last whole frame so the file stays aligned with frameCount.
        if (before >= 0) {
            (void)::ftruncate(m_fd.get(), before);
            (void)::lseek(m_fd.get(), before, SEEK_SET);
        }
        return false;
    }
    m_frameCount += std::int64_t(count);
    return true;
}

QString WavStreamWriter::finish()
{
    if (m_closed)
        return {};
    // Set before any step that can fail, so a failed finish() also ends the writer.
    m_closed = true;
    if (m_frameCount < 1) {
        closeAndDelete();
        return {};
    }
    const QByteArray header = WavHeader::bytes(m_frameCount);
    // The final header has the placeholder's length, so it replaces it without touching the
    // samples. A failed close counts as a failed write.
    if (::lseek(m_fd.get(), 0, SEEK_SET) != 0
        || !writeAllBytes(m_fd.get(), header.constData(), std::size_t(header.size())) || !m_fd.reset()) {
        closeAndDelete();
        return {};
    }
    return m_path;
}

void WavStreamWriter::abandon()
{
    if (m_closed)
        return;
    m_closed = true;
    closeAndDelete();
}

void WavStreamWriter::closeAndDelete()
{
    m_fd.reset();
    QFile::remove(m_path);
}

} // namespace ferrick::stt

/*
 * Writes one recording to disk as a WAV file while it is being made. Samples are appended behind
 * the space for the header, which can only be filled in at sealing, when the length is final.
 * Appending, sealing and finishing take the same lock, and the sealed and finished flags make each
 * ending happen once.
 */
#include "FerrickSTT/SpooledRecording.h"

#include "FerrickSTT/AudioTempFile.h"
#include "FerrickSTT/WavHeader.h"
#include "Platform/ExtendedAttributes.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrick::stt {

// `fd` must already be positioned just past the header space, because append() writes at the
// current position and counts frames from there.
SpooledRecording::SpooledRecording(QUuid id, QString path, platform::FileDescriptor fd,
                                   std::shared_ptr<platform::ExtendedAttributes> attributes,
                                   WriteFailureHook writeFailure, std::function<void()> didFinish)
    : m_id(id)
    , m_path(std::move(path))
    , m_attributes(std::move(attributes))
    , m_writeFailure(std::move(writeFailure))
    , m_didFinish(std::move(didFinish))
    , m_fd(std::move(fd))
{
}

SpooledRecording::~SpooledRecording() = default;

QString SpooledRecording::incompleteAttribute()
{
    return QStringLiteral("app.ferrick.recording-incomplete");
}

QString SpooledRecording::incompleteCompanionPath(const QString &spoolFilePath)
{
    return spoolFilePath + QStringLiteral(".incomplete");
}

bool SpooledRecording::append(const std::vector<float> &samples)
{
    std::lock_guard guard(m_lock);
    if (m_sealed || !m_fd.isValid())
        return false;
    if (samples.empty())
        return true;
    // Subtracting from the maximum keeps the comparison from overflowing. A buffer that does not
    // fit is refused whole, not shortened.
    if (std::int64_t(samples.size()) > WavHeader::maxFrameCount - m_framesWritten) {
        m_incomplete = true;
        return false;
    }
    const QByteArray data = WavHeader::encodedSamples(samples.data(), samples.size());
    // The index counts attempts, failed ones included; empty and oversized buffers have returned
    // before and use no number.
    const std::int64_t index = m_appendCallIndex++;
    if (m_writeFailure && m_writeFailure(index)) {
        m_incomplete = true;
        return false;
    }
    if (!writeAllBytes(m_fd.get(), data.constData(), std::size_t(data.size()))) {
        m_incomplete = true;
        // A failed write may leave part of a buffer, even half a sample. With 100 frames written
        // before, the file is cut to the header plus 200 bytes. The seek is needed because
        // ftruncate does not move the file position, and the next append would otherwise leave a
        // gap of zeros.
        const off_t end = off_t(WavHeader::size + 2 * m_framesWritten);
        (void)::ftruncate(m_fd.get(), end);
        (void)::lseek(m_fd.get(), end, SEEK_SET);
        return false;
    }
    m_framesWritten += std::int64_t(samples.size());
    return true;
}

void SpooledRecording::seal()
{
    std::lock_guard guard(m_lock);
    sealLocked();
}

// The caller holds m_lock. The mutex is not recursive, so finish() must call this and not seal().
void SpooledRecording::sealLocked()
{
    if (m_sealed)
        return;
    m_sealed = true;
    if (!m_fd.isValid())
        return;
    if (::lseek(m_fd.get(), 0, SEEK_SET) == 0) {
        const QByteArray header = WavHeader::bytes(m_framesWritten);
        (void)writeAllBytes(m_fd.get(), header.constData(), std::size_t(header.size()));
    }
    (void)::fchmod(m_fd.get(), 0600);
    // The marker is set through the open descriptor, so this has to come before the reset at the
    // end.
    if (m_incomplete && m_attributes) {
        const auto result = m_attributes->set(m_fd.get(), incompleteAttribute(), QByteArrayLiteral("1"));
        if (result == platform::ExtendedAttributes::Result::Unsupported) {
            // No extended attributes here: the marker lives in a companion file.
            const int fd = ::open(QFile::encodeName(incompleteCompanionPath(m_path)).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            // O_EXCL makes the open fail when the name is already taken; the flag then stays false
            // and finish() leaves that file alone.
            if (fd >= 0) {
                platform::FileDescriptor companion(fd);
                (void)writeAllBytes(fd, "1", 1);
                m_companionWritten = true;
            }
        }
    }
    m_fd.reset();
}

void SpooledRecording::finish(SpoolDisposition disposition)
{
    {
        std::lock_guard guard(m_lock);
        if (m_finished)
            return;
        m_finished = true;
        if (disposition == SpoolDisposition::Keep) {
            sealLocked();
        } else {
            // No header is written for a file about to be deleted; the flag alone makes later
            // appends fail.
            m_sealed = true;
            m_fd.reset();
            QFile::remove(m_path);
            if (m_companionWritten)
                QFile::remove(incompleteCompanionPath(m_path));
        }
    }
    // Called after the lock is released, so the callback may query this recording without a
    // deadlock; m_finished keeps it to one call.
    if (m_didFinish)
        m_didFinish();
}

bool SpooledRecording::isIncomplete() const
{
    std::lock_guard guard(m_lock);
    return m_incomplete;
}

std::int64_t SpooledRecording::frameCount() const
{
    std::lock_guard guard(m_lock);
    return m_framesWritten;
}

} // namespace ferrick::stt

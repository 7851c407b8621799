#pragma once

#include "FerrickSTT/RecoveredRecording.h"
#include "Platform/posix/FileDescriptor.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ferrick::platform {
class ExtendedAttributes;
}

namespace ferrick::stt {

/// One spool file being written while a dictation records. Thread-safe; made
/// only by RecordingSpool::begin().
class SpooledRecording
{
public:
    using WriteFailureHook = std::function<bool(std::int64_t appendIndex)>;

    SpooledRecording(QUuid id, QString path, platform::FileDescriptor fd,
                     std::shared_ptr<platform::ExtendedAttributes> attributes, WriteFailureHook writeFailure,
                     std::function<void()> didFinish);
    ~SpooledRecording();
    SpooledRecording(const SpooledRecording &) = delete;
    SpooledRecording &operator=(const SpooledRecording &) = delete;

    const QUuid &id() const { return m_id; }
    const QString &path() const { return m_path; }

    /// Appends 16 kHz mono samples. True when written (empty input counts);
    /// false after finish or when the write failed: that call's audio is lost,
    /// the file is cut back to its last whole frame and the recording is marked
    /// incomplete; later appends are still attempted.
    bool append(const std::vector<float> &samples);

    /// Makes the file whole and closes it: the final header, the incomplete
    /// marker when audio was lost. Later appends fail; the file stays until
    /// finish(). Only the first call has an effect. Writes to the disk: the
    /// reader calls it on the microphone's queue when a recording stops, so
    /// the file is whole before its recognition starts.
    void seal();

    /// Keeps (sealed, as seal() does) or deletes the file (its incomplete
    /// marker too) and stops counting the recording as active. Only the
    /// first call has an effect; a sealed recording is still deleted. Keeping
    /// a sealed recording touches no file.
    void finish(SpoolDisposition disposition);

    bool isIncomplete() const;
    std::int64_t frameCount() const;

    /// Name of the extended attribute that marks a recording that lost audio
    /// (stored as "user.app.ferrick.recording-incomplete").
    static QString incompleteAttribute();
    /// The companion file that carries the marker on a file system without
    /// extended attributes: "<spool file>.incomplete".
    static QString incompleteCompanionPath(const QString &spoolFilePath);

private:
    void sealLocked();

    const QUuid m_id;
    const QString m_path;
    std::shared_ptr<platform::ExtendedAttributes> m_attributes;
    const WriteFailureHook m_writeFailure;
    std::function<void()> m_didFinish;

    mutable std::mutex m_lock;
    platform::FileDescriptor m_fd;
    std::int64_t m_framesWritten = 0;
    std::int64_t m_appendCallIndex = 0;
    bool m_sealed = false;
    bool m_finished = false;
    bool m_incomplete = false;
    /// The incomplete marker was written as a companion file.
    bool m_companionWritten = false;
};

} // namespace ferrick::stt

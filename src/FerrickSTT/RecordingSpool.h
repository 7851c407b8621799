#pragma once

#include "FerrickSTT/RecoveredRecording.h"
#include "FerrickSTT/SpooledRecording.h"
#include "Platform/Logger.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>

namespace ferrick::platform {
class ExtendedAttributes;
}

namespace ferrick::stt {

/// The folder of dictation recordings kept for another try: creates spool files,
/// lists the kept ones (mending headers a killed process left) and expires
/// them after `keepsFor`. A kept recording is never deleted for being one too
/// many: more than `keepsAtMost` are all listed (and logged), because each was
/// announced as kept. Every deletion it makes on its own is logged.
/// Thread-safe; shared by reference (make it with std::make_shared).
class RecordingSpool : public std::enable_shared_from_this<RecordingSpool>
{
public:
    static inline const QString folderName = QStringLiteral("Unfinished dictations");
    static constexpr int keepsAtMost = 5;
    static constexpr double keepsFor = 604800;
    static constexpr double shortestKept = 0.5;
    static constexpr double leavesAloneFor = 60;

    /// `now` gives seconds since 1970. `attributes` keeps the incomplete marker;
    /// where the file system has none the marker falls back to a companion file.
    RecordingSpool(QString directory, std::function<double()> now,
                   std::shared_ptr<platform::ExtendedAttributes> attributes);

    /// The spool folder inside `dataDirectory`, on the system clock and the
    /// file system's attributes.
    static std::shared_ptr<RecordingSpool> production(const QString &dataDirectory);

    /// A new open recording, or null when the folder (0700) or the file (0600)
    /// cannot be prepared: the reason is logged and handed to the cannot-keep
    /// handler once per cause, and kept as cannotKeepReason() until a begin()
    /// succeeds. Expires old files first.
    std::shared_ptr<SpooledRecording> begin();

    /// Why the last begin() kept nothing (none once one succeeded).
    std::optional<QString> cannotKeepReason() const;
    /// Called (outside the spool's lock, on begin()'s thread) when recordings
    /// cannot be kept for a cause not reported before.
    void setCannotKeepHandler(std::function<void(const QString &reason)> handler);

    /// Every kept recording, newest first; repairs and expires the folder on
    /// the way (unusable files once `leavesAloneFor` old). Empty when the
    /// folder cannot be read.
    QList<RecoveredRecording> pending();

    /// Deletes that recording's file and forgets it as active.
    void discard(const QUuid &id);

    /// Fault injection for tests: answers true for an append index to drop it.
    void setWriteFailureForTesting(SpooledRecording::WriteFailureHook hook);

    const QString &directory() const { return m_directory; }

private:
    struct Entry {
        QUuid id;
        QString path;
        double modified = 0;
    };
    QList<Entry> listSpoolFiles() const;
    void expire();
    std::optional<std::int64_t> repair(const QString &path, double recordedAt) const;
    bool readsIncomplete(const QString &path) const;
    void removeFile(const QString &path) const;
    QString pathFor(const QUuid &id) const;

    const QString m_directory;
    const std::function<double()> m_now;
    const std::shared_ptr<platform::ExtendedAttributes> m_attributes;
    std::optional<QString> prepareFile(const QString &path, platform::FileDescriptor &fd) const;

    platform::Logger m_log;
    mutable std::mutex m_lock;
    QSet<QUuid> m_active;
    SpooledRecording::WriteFailureHook m_writeFailure;
    std::optional<QString> m_cannotKeep;
    QString m_reportedCannotKeep;
    std::function<void(const QString &)> m_cannotKeepHandler;
    qsizetype m_surplusLogged = 0;
};

} // namespace ferrick::stt

#pragma once

#include "FerrickSTT/RecoveredRecording.h"
#include "FerrickSTT/SpooledRecording.h"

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
/// lists the kept ones (mending headers a killed process left), expires and
/// trims them. Thread-safe; shared by reference (make it with std::make_shared).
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
    /// cannot be prepared. Expires old files first.
    std::shared_ptr<SpooledRecording> begin();

    /// The kept recordings, newest first, at most keepsAtMost; repairs, expires
    /// and trims the folder on the way. Empty when the folder cannot be read.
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
    std::mutex m_lock;
    QSet<QUuid> m_active;
    SpooledRecording::WriteFailureHook m_writeFailure;
};

} // namespace ferrick::stt

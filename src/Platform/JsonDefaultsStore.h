#pragma once

#include "Platform/DefaultsObservers.h"
#include "Platform/DefaultsStore.h"

#include <QHash>
#include <QJsonValue>
#include <QMap>
#include <QSet>
#include <QVariantMap>

#include <memory>
#include <optional>

class QFileSystemWatcher;
class QObject;

namespace ferrick::platform {

class SerialQueue;

/// The live defaults store: one JSON file holding an object of key → tagged
/// value ({"bool":true}, {"int":5}, {"double":1.5}, {"string":"x"},
/// {"data":"<base64>"}, {"array":[…]}, {"dict":{…}}), so that types survive.
///
/// Reads come from memory. A change is stored and notified at once and written
/// on a background queue: under an exclusive lock on the sibling "<file>.lock",
/// the file is re-read when another process changed it (its keys are kept),
/// the change is applied and a temporary file (mode 0600) is written, synced
/// and renamed over the target. The folder is created with mode 0700.
/// Changes made by other processes are picked up through a file watcher and
/// notified for exactly the keys whose values changed (on the main thread, once
/// its event loop runs).
///
/// A file that cannot be parsed when the store opens is renamed aside to
/// "<file>.corrupt-<yyyyMMdd-HHmmss>", the error is logged and the store starts
/// empty. Entries with an unknown tag or a malformed value are skipped with a
/// log line; they stay in the file until a key of the same name is written or
/// removed. A path that is not a regular file (a named pipe, a folder) or a
/// file larger than maximumFileBytes is never read (nor waited on): it is
/// logged, left as it is, and writes fail until it is mended.
///
/// A symbolic link at the path is followed: writes replace the file it points
/// at, so the link stays. Temporary files of writers that were killed before
/// renaming theirs ("<file>.tmp-XXXXXX") are removed when a store opens.
///
/// Create, use and destroy it on the main thread. The destructor waits for the
/// changes still being written.
class JsonDefaultsStore final : public DefaultsStore
{
public:
    enum class ExternalChanges { Watch, Ignore };

    /// Opens (or prepares to create) the file at `path`. Reads it at once, on
    /// the calling thread, since values are needed from the start. With
    /// ExternalChanges::Ignore no watcher is set up (for one-shot tools).
    explicit JsonDefaultsStore(QString path, ExternalChanges externalChanges = ExternalChanges::Watch);
    ~JsonDefaultsStore() override;
    JsonDefaultsStore(const JsonDefaultsStore &) = delete;
    JsonDefaultsStore &operator=(const JsonDefaultsStore &) = delete;

    /// The largest defaults file that is read (16 MiB).
    static constexpr qint64 maximumFileBytes = 16 * 1024 * 1024;

    /// $XDG_CONFIG_HOME/Ferrick/app.ferrick.json
    static QString defaultPath();

    const QString &path() const { return m_path; }

    QVariant value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void removeValue(const QString &key) override;
    QStringList keys() const override;
    [[nodiscard]] core::Subscription observe(const QString &key, std::function<void()> handler) override;

    /// Every stored value.
    QVariantMap values() const { return m_values; }
    /// Whether the file has an entry for `key`, decodable or not; removeValue()
    /// removes either kind.
    bool hasEntry(const QString &key) const;

    /// Blocks until every change made so far has been written. Returns false
    /// when a write failed since the previous call (each failure was logged).
    bool synchronize();

    /// Reads a defaults file without changing it: its decodable entries (empty
    /// for a missing file), or nullopt with `error` set when the file cannot be
    /// read or parsed. `undecodable` receives the other entries' keys with the
    /// reason each could not be decoded.
    static std::optional<QVariantMap> readFile(const QString &path, QString *error = nullptr,
                                               QMap<QString, QString> *undecodable = nullptr);

    /// A file's decodable values and the keys of the entries that are not.
    struct FileValues {
        QVariantMap values;
        QSet<QString> undecodable;
    };

    /// The tagged JSON form of a normalised value.
    static QJsonValue encodeValue(const QVariant &value);
    /// The value of a tagged JSON form, or an invalid QVariant with `error` set.
    static QVariant decodeValue(const QJsonValue &tagged, QString *error = nullptr);

private:
    struct Writer;

    void enqueueWrite(const QString &key, const QVariant &value);
    void scheduleReload();
    void rearmWatcher();
    void applyFileValues(const FileValues &file);
    void finishWrite(const QString &key, const std::optional<FileValues> &reloaded);

    QString m_path;
    QVariantMap m_values;
    /// Keys of entries in the file that could not be decoded.
    QSet<QString> m_undecodable;
    DefaultsObservers m_observers;
    /// Writes queued but not finished, per key: a reload leaves these keys alone.
    QHash<QString, int> m_pendingWrites;
    /// Receives results from the writer queue; destroyed (dropping them) after it.
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    std::shared_ptr<Writer> m_writer;
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace ferrick::platform

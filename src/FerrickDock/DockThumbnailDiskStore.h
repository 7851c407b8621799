#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace ferrick::platform {
class MainQueue;
class SerialQueue;
} // namespace ferrick::platform

namespace ferrick::dock {

/// Window thumbnails kept as PNG files in one private folder, so a thumbnail
/// shown once shows again at once, also after a restart, while the file is
/// younger than `lifetime` and not older than the last boot.
///
/// A file is "<window id>-<pid>-<32 hex digits of SHA-256(bundle id)>.png",
/// 0600 in a 0700 folder, its modification time the stamp of its save; it is
/// written to ".<uuid>.tmp" and renamed into place, so a reader sees the old
/// or the new file, never a part. Writes, prunes and removals run in order on
/// one worker thread, reads on another; nothing touches the disk on the
/// caller's thread except `load`. Every failure only leaves a thumbnail out.
/// Applications `isExcluded` names (password managers) never touch the disk.
/// The destructor finishes the queued work and joins both threads, the
/// reads first (a stale file they find is deleted by the write thread).
class DockThumbnailDiskStore final
{
public:
    static constexpr double ttl = 86400;
    static constexpr int maxPixel = 440;

    struct Hooks {
        /// Seconds since 1970.
        std::function<double()> now;
        /// Seconds since 1970 of the last boot.
        std::function<double()> bootTime;
        std::function<void()> beforeRead;
        std::function<void()> beforeWrite;
    };

    /// Every closure may run on either worker thread. Empty hooks take the
    /// system clock, `systemBootTime()` and nothing.
    DockThumbnailDiskStore(QString directory, int capacity, double lifetime,
                           std::function<bool(const QString &bundleID)> isExcluded, Hooks hooks = {});
    ~DockThumbnailDiskStore();
    DockThumbnailDiskStore(const DockThumbnailDiskStore &) = delete;
    DockThumbnailDiskStore &operator=(const DockThumbnailDiskStore &) = delete;

    /// "<cacheHome>/<bundle id>/window-thumbnails"; none without an id.
    static std::optional<QString> defaultDirectory(const std::optional<QString> &bundleID, const QString &cacheHome);
    /// The kernel's boot time ("btime" of /proc/stat), else now minus the uptime.
    static double systemBootTime();
    /// The 32 lower-case hex digits of the first 16 bytes of SHA-256(bundle id).
    static QString bundleHash(const QString &bundleID);
    /// The image scaled so its longer side is at most `maxPixel` (halves rounded away from zero).
    static QImage fitted(const QImage &image);

    const QString &directory() const { return m_directory; }
    std::int64_t generation() const;
    bool excludes(const QString &bundleID) const { return m_isExcluded(bundleID); }

    /// Reads on the calling thread; a stale file is queued for deletion.
    std::optional<QImage> load(std::uint32_t windowID, std::int32_t ownerPID, const QString &bundleID);
    /// Reads on the read thread and answers on `queue` (the main thread).
    void loadOffMain(std::uint32_t windowID, std::int32_t ownerPID, const QString &bundleID,
                     platform::MainQueue &queue, std::function<void(std::optional<QImage>)> done);

    /// A missing generation means the one current now; a save whose generation
    /// a remove-all has passed writes nothing.
    void enqueueSave(const QImage &image, std::uint32_t windowID, std::int32_t ownerPID, const QString &bundleID,
                     std::optional<std::int64_t> generation = std::nullopt);
    void enqueuePrune(const QString &bundleID, const std::set<std::uint32_t> &keeping);
    void enqueueRemoveAll();
    /// Waits until the work queued so far has run (tests, benchmarks).
    void waitForWrites();

private:
    struct Entry;
    QString fileName(std::uint32_t windowID, std::int32_t ownerPID, const QString &bundleID) const;
    bool isStale(double stamp, double now) const;
    void save(const QImage &image, std::uint32_t windowID, std::int32_t ownerPID, const QString &bundleID,
              std::int64_t generation);
    bool write(const QByteArray &bytes, const QString &path, double stamp) const;
    std::vector<Entry> entries() const;
    void evict(double at);
    void sweepTemporaryFiles() const;

    QString m_directory;
    int m_capacity;
    double m_lifetime;
    std::function<bool(const QString &)> m_isExcluded;
    Hooks m_hooks;
    mutable std::mutex m_generationLock;
    std::int64_t m_generation = 0;
    // Declared last: destroyed (drained and joined) first, while the rest
    // still stands; the reads before the writes they may queue.
    std::unique_ptr<platform::SerialQueue> m_queue;
    std::unique_ptr<platform::SerialQueue> m_readQueue;
};

} // namespace ferrick::dock

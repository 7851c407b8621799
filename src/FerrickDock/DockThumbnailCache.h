#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <cstdint>
#include <list>
#include <optional>
#include <set>

namespace ferrick::dock {

/// The most recently captured thumbnails in memory, one per window id, each
/// tagged with the process and application that owned the window when it was
/// stored. X window ids are reused once a window is gone, so a lookup must name
/// the owner too: an image is never served for an id that now belongs to
/// another process or application. At most `capacity` images; the one stored
/// longest ago goes first (a lookup does not refresh it). Images are shared,
/// never copied. A value type; used on one thread.
class DockThumbnailCache
{
public:
    /// A capacity below 1 keeps one image.
    explicit DockThumbnailCache(int capacity);

    /// Keeps `image` for the window (replacing what the id held, whoever owned
    /// it) as the newest entry, dropping the oldest beyond the capacity.
    void store(const QImage &image, std::uint32_t windowID, std::int32_t ownerPID, const QString &bundleID);
    /// Drops the images of `bundleID`'s windows whose ids are not in `keeping`;
    /// other applications' images stay.
    void prune(const QString &bundleID, const std::set<std::uint32_t> &keeping);
    /// The image stored for the window when it was stored for the same process
    /// and application; none otherwise.
    std::optional<QImage> image(std::uint32_t windowID, std::int32_t ownerPID, const QString &bundleID) const;

    int capacity() const { return m_capacity; }
    int size() const { return int(m_entries.size()); }

private:
    struct Entry {
        QImage image;
        std::int32_t ownerPID = 0;
        QString bundleID;
    };

    int m_capacity;
    QHash<std::uint32_t, Entry> m_entries;
    /// Least recently stored first; the same ids as `m_entries`.
    std::list<std::uint32_t> m_order;
};

} // namespace ferrick::dock

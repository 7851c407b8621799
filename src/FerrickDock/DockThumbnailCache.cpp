/*
 * Holds images in a hash by window id, beside a list of the same ids in storing order that decides
 * which goes first. `store` and `prune` must change both together, since the capacity is checked
 * against the list.
 */
#include "FerrickDock/DockThumbnailCache.h"

#include <algorithm>

namespace ferrick::dock {

DockThumbnailCache::DockThumbnailCache(int capacity)
    : m_capacity(std::max(1, capacity))
{
}

void DockThumbnailCache::store(const QImage &image, std::uint32_t windowID, std::int32_t ownerPID,
                               const QString &bundleID)
{
    // Without this the id would be listed twice and its old place could evict the new image. At
    // capacity 2, storing 1, 2, 1, 3 drops 2.
    if (m_entries.contains(windowID))
        m_order.remove(windowID);
    m_entries.insert(windowID, Entry{image, ownerPID, bundleID});
    m_order.push_back(windowID);
    while (m_order.size() > std::size_t(m_capacity)) {
        m_entries.remove(m_order.front());
        m_order.pop_front();
    }
}

void DockThumbnailCache::prune(const QString &bundleID, const std::set<std::uint32_t> &keeping)
{
    bool removed = false;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->bundleID == bundleID && !keeping.count(it.key())) {
            it = m_entries.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed)
        m_order.remove_if([this](std::uint32_t id) { return !m_entries.contains(id); });
}

std::optional<QImage> DockThumbnailCache::image(std::uint32_t windowID, std::int32_t ownerPID,
                                                const QString &bundleID) const
{
    const auto found = m_entries.constFind(windowID);
    // A wrong owner is only a miss; the entry stays until replaced, pruned or pushed out.
    if (found == m_entries.constEnd() || found->ownerPID != ownerPID || found->bundleID != bundleID)
        return std::nullopt;
    return found->image;
}

} // namespace ferrick::dock

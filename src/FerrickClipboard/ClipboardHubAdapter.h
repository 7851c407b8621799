#pragma once

#include "FerrickCore/HubContentID.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace ferrick::core {
class HubSurface;
}

namespace ferrick::clipboard {

class ClipboardHistoryStore;

/// Mirrors the five newest visible history items onto the primary hub
/// surface, one piece of content per slot: the first slot shows the oldest of
/// them, the last the newest. Slots keep their content identifiers while the
/// surface stays the same, so a new copy only updates texts. The surface is
/// asked for at each sync and never kept alive: when another surface has
/// become the primary one, the slots leave the old one (if it still exists)
/// and are presented anew on the new one. Main thread only.
class ClipboardHubAdapter
{
public:
    static constexpr int visibleSlotCount = 5;

    struct Slot {
        core::HubContentID id;
        QString preview;
        friend bool operator==(const Slot &, const Slot &) = default;
    };

    /// `primarySurface` answers the surface to show the slots on now (null: none).
    ClipboardHubAdapter(ClipboardHistoryStore &store,
                        std::function<std::shared_ptr<core::HubSurface>()> primarySurface);

    /// Brings the surface in line with the history: updates slots whose text
    /// changed, presents new slots, dismisses surplus ones. Throws the store's
    /// error before changing anything.
    void sync();

    const std::vector<Slot> &slots() const { return m_slots; }

private:
    ClipboardHistoryStore &m_store;
    std::function<std::shared_ptr<core::HubSurface>()> m_primarySurface;
    /// The surface the slots are presented on.
    std::weak_ptr<core::HubSurface> m_surface;
    std::vector<Slot> m_slots;
};

} // namespace ferrick::clipboard

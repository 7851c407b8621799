#pragma once

#include "FerrickCore/HubContentID.h"

#include <QString>

#include <memory>
#include <vector>

namespace ferrick::core {
class HubSurface;
}

namespace ferrick::clipboard {

class ClipboardHistoryStore;

/// Mirrors the five newest visible history items onto a hub surface, one piece
/// of content per slot: the first slot shows the oldest of them, the last the
/// newest. Slots keep their content identifiers for the adapter's life, so a
/// new copy only updates texts. Main thread only.
class ClipboardHubAdapter
{
public:
    static constexpr int visibleSlotCount = 5;

    struct Slot {
        core::HubContentID id;
        QString preview;
        friend bool operator==(const Slot &, const Slot &) = default;
    };

    ClipboardHubAdapter(ClipboardHistoryStore &store, std::shared_ptr<core::HubSurface> surface);

    /// Brings the surface in line with the history: updates slots whose text
    /// changed, presents new slots, dismisses surplus ones. Throws the store's
    /// error before changing anything.
    void sync();

    const std::vector<Slot> &slots() const { return m_slots; }

private:
    ClipboardHistoryStore &m_store;
    std::shared_ptr<core::HubSurface> m_surface;
    std::vector<Slot> m_slots;
};

} // namespace ferrick::clipboard

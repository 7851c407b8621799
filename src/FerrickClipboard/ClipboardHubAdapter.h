#pragma once

#include "FerrickClipboard/ClipboardItem.h"
#include "FerrickCore/HubContentID.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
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
///
/// Given a reader of the newest items, a sync asks it and changes the
/// surface only when its answer comes back: the history is then read away
/// from the main thread, so a held database never holds a click or the
/// clipboard shortcut. Without one, sync() reads the store in place.
class ClipboardHubAdapter
{
public:
    static constexpr int visibleSlotCount = 5;

    struct Slot {
        core::HubContentID id;
        QString preview;
        friend bool operator==(const Slot &, const Slot &) = default;
    };

    /// Told the store's error of a read, or nothing when it succeeded.
    using ReadFailure = std::optional<QString>;
    /// Hands `answer` the newest visible items (newest first, at most `limit`)
    /// or the store's error, later and on the main thread.
    using NewestReader = std::function<void(
        int limit, std::function<void(std::vector<ClipboardItem> newestFirst, ReadFailure failure)> answer)>;

    /// `primarySurface` answers the surface to show the slots on now (null: none).
    ClipboardHubAdapter(ClipboardHistoryStore &store,
                        std::function<std::shared_ptr<core::HubSurface>()> primarySurface);

    /// Brings the surface in line with the history: updates slots whose text
    /// changed, presents new slots, dismisses surplus ones. Throws the store's
    /// error before changing anything.
    void sync();
    /// Reads the newest items through `reader` from now on (null: in place).
    void setNewestReader(NewestReader reader) { m_reader = std::move(reader); }
    /// As sync(), through the reader when there is one: returns at once and
    /// brings the surface in line when the items come; `failed` (when given)
    /// gets the store's error instead, and nothing changes. Answers come in
    /// the order asked. Without a reader it all happens before returning.
    /// Nothing comes after the adapter is gone.
    void requestSync(std::function<void(const QString &error)> failed = {});
    /// Brings the surface in line with these items (newest first).
    void show(const std::vector<ClipboardItem> &newestFirst);

    const std::vector<Slot> &slots() const { return m_slots; }

private:
    ClipboardHistoryStore &m_store;
    std::function<std::shared_ptr<core::HubSurface>()> m_primarySurface;
    /// The surface the slots are presented on.
    std::weak_ptr<core::HubSurface> m_surface;
    std::vector<Slot> m_slots;
    NewestReader m_reader;
    /// Lets a late answer of the reader find out whether the adapter still exists.
    std::shared_ptr<ClipboardHubAdapter *> m_self = std::make_shared<ClipboardHubAdapter *>(this);
};

} // namespace ferrick::clipboard

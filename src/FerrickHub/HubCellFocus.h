#pragma once

#include <optional>

namespace ferrick::hub {

/// The keyboard highlight of a hub list: how many items it has and which one
/// is highlighted, if any.
struct HubCellFocus {
    int count = 0;
    std::optional<int> index;

    /// The focus for a list that now has `newCount` items: the index is kept
    /// only while it is still inside the list, otherwise cleared (not moved).
    HubCellFocus reclamped(int newCount) const
    {
        HubCellFocus result{newCount, index};
        if (result.index && (*result.index < 0 || *result.index >= newCount))
            result.index.reset();
        return result;
    }

    friend bool operator==(const HubCellFocus &, const HubCellFocus &) = default;
};

} // namespace ferrick::hub

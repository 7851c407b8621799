#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace ferrick::dock {

/// The switcher's state as the test channel and the settings page read it.
struct SwitcherReport {
    struct Item {
        std::uint32_t windowID = 0;
        std::int32_t pid = 0;
        /// The title, or the application's name for an untitled window.
        QString title;
        /// "live" (image of an on-screen window), "cached" (image of an
        /// off-screen one) or "fallback" (no image).
        QString thumbnailState;
        bool onScreen = false;
        bool operator==(const Item &) const = default;
    };

    bool enabled = false;
    bool tapInstalled = false;
    bool visible = false;
    int shownCount = 0;
    std::vector<Item> items;
    std::optional<int> selectedIndex;
    std::optional<std::uint32_t> committedWindowID;
    std::optional<int> triggerToVisibleMs;
    bool operator==(const SwitcherReport &) const = default;
};

} // namespace ferrick::dock

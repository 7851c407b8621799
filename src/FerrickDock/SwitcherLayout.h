#pragma once

#include <QSizeF>

namespace ferrick::dock {

/// The switcher panel's grid: columns, visible rows and panel size for a
/// number of windows on a screen of a given width (points).
struct SwitcherLayout {
    static constexpr double cardWidth = 232;
    static constexpr double cardHeight = 184;
    static constexpr double spacing = 12;
    static constexpr double padding = 20;
    static constexpr int maxVisibleRows = 4;
    static constexpr double maxWidthFraction = 0.9;
    static constexpr double emptyWidth = 280;
    static constexpr double emptyHeight = 88;

    int columns = 0;
    int visibleRows = 0;
    QSizeF panelSize;

    /// A width that is not a finite number counts as a screen where no card fits.
    static SwitcherLayout make(int count, double screenWidth);
    bool operator==(const SwitcherLayout &) const = default;
};

} // namespace ferrick::dock

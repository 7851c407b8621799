#pragma once

#include "FerrickHub/MenuSearchModel.h"

#include <QString>

namespace ferrick::hub {

/// How one menu search row looks.
struct MenuSearchRowPresentation {
    /// The menus on the way to the item, joined with " › ".
    QString pathText;
    bool showsHighlight = false;
    /// 1 for an enabled row, 0.4 for a disabled one.
    double opacity = 1.0;
    bool isActionable = false;
    /// Title, path, shortcut and "unavailable" (disabled rows), the non-empty ones joined with ", ".
    QString accessibilityLabel;
    /// The shortcut, empty when none.
    QString trailing;

    static MenuSearchRowPresentation make(const MenuSearchRow &row, bool isSelected);

    friend bool operator==(const MenuSearchRowPresentation &, const MenuSearchRowPresentation &) = default;
};

} // namespace ferrick::hub

#pragma once

#include <QPalette>

#include <optional>

class QWidget;

namespace ferrick::platform::QtWindowAppearance {

/// The palette the toolkit draws its own controls with in the light or dark
/// appearance: menus, scroll bars, list pop-ups, editing menus, tips.
QPalette palette(bool dark);

/// Gives the top-level widget `window` the light or dark appearance: its own
/// widgets at once, and every pop-up window it opens (a menu, a list, a tip,
/// also a submenu of those, and a parentless menu shown for it through
/// `belongsTo`) when it shows. A pop-up already open, or kept to be opened
/// again, follows a later call. A pop-up that set a palette of its own before
/// it first showed keeps it. Which window has the keyboard plays no part.
/// Main thread only.
void apply(QWidget &window, bool dark);

/// Names the window that the parentless pop-up `popup` (a menu shared by
/// several places, as the status menu is) belongs to at its next showing:
/// the window holding `inside`. It then shows in that window's appearance,
/// and so do the submenus it opens. Shown with no window named (null here,
/// or shown again without a call), it and its submenus take the toolkit's
/// own palette, whoever has the focus. Main thread only.
void belongsTo(QWidget &popup, QWidget *inside);

/// The appearance `window` was given (none when it was given none).
std::optional<bool> appearanceOf(const QWidget &window);

} // namespace ferrick::platform::QtWindowAppearance

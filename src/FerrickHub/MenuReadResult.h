#pragma once

#include "Platform/MenuAXSource.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace ferrick::hub {

/// One pressable menu item found by a read.
struct MenuItemEntry {
    /// The menu-bar title, then each submenu's title on the way down, then the item's own title.
    QStringList path;
    QString title;
    /// The shortcut as people read it ("Ctrl+Shift+S"); none when it has none.
    std::optional<QString> shortcut;
    /// As the application reported it when read.
    bool isEnabled = false;
    /// The item's element in the source that read it.
    platform::MenuAXNode node;

    friend bool operator==(const MenuItemEntry &, const MenuItemEntry &) = default;
};

/// Why a node of the walk did not become an entry.
struct MenuReadSkip {
    enum class Kind {
        Unreadable, ///< the node could not be read (its whole menu, or the child alone)
        Separator,  ///< a separator or an item without a title
        MenuBudget, ///< the menu ran out of time
        ItemLimit,  ///< the walk visited as many children as it may
        MenuLimit,  ///< the walk opened as many menus as it may
    };
    Kind kind = Kind::Unreadable;
    /// The node concerned; none for the two limits.
    std::optional<platform::MenuAXNode> node;

    static MenuReadSkip unreadable(platform::MenuAXNode n) { return {Kind::Unreadable, n}; }
    static MenuReadSkip separator(platform::MenuAXNode n) { return {Kind::Separator, n}; }
    static MenuReadSkip menuBudget(platform::MenuAXNode n) { return {Kind::MenuBudget, n}; }
    static MenuReadSkip itemLimit() { return {Kind::ItemLimit, std::nullopt}; }
    static MenuReadSkip menuLimit() { return {Kind::MenuLimit, std::nullopt}; }

    friend bool operator==(const MenuReadSkip &, const MenuReadSkip &) = default;
};

/// What one read of an application's menus found.
struct MenuReadResult {
    /// In menu order: menu-bar order, then top to bottom, a submenu's items in
    /// place of the item that opens it.
    std::vector<MenuItemEntry> entries;
    /// The read is known to be incomplete.
    bool truncated = false;
    /// In the order the walk met them.
    std::vector<MenuReadSkip> skipped;

    friend bool operator==(const MenuReadResult &, const MenuReadResult &) = default;
};

/// The bounds of one walk.
struct MenuReadLimits {
    /// The longest the walk waits for one read, in seconds.
    double elementTimeout = 1.0;
    /// The time one menu may take, not counting its submenus, in seconds.
    double menuBudget = 1.5;
    /// How many child nodes the whole walk may visit.
    int maxItems = 500;
    /// How many menus the whole walk may open.
    int maxMenus = 32;

    /// The limits of the live reader.
    static MenuReadLimits standard() { return {}; }

    friend bool operator==(const MenuReadLimits &, const MenuReadLimits &) = default;
};

} // namespace ferrick::hub

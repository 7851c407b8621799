#pragma once

#include <QString>

#include <compare>
#include <optional>
#include <vector>

namespace ferrick::platform {

/// An opaque token for one accessibility element of one source. Tokens are
/// handed out by a source in increasing order from 0 and mean nothing outside
/// the source that issued them.
struct MenuAXNode {
    int rawValue = 0;
    friend bool operator==(const MenuAXNode &, const MenuAXNode &) = default;
    friend auto operator<=>(const MenuAXNode &, const MenuAXNode &) = default;
};

/// What a node of a menu tree is.
enum class MenuNodeRole { Menu, Item, Separator };

/// What one read of a node yields.
struct MenuNodeAttributes {
    MenuNodeRole role = MenuNodeRole::Item;
    QString title;
    bool isEnabled = false;
    /// The item's keyboard shortcut as the toolkit reports it ("<Control>s",
    /// "Ctrl+S"); empty when it has none.
    QString keyBinding;
    /// The node's items, filled only for a menu proper (a menu whose children
    /// are its items: a popup menu, or a submenu item whose toolkit puts the
    /// items directly under it).
    std::vector<MenuAXNode> children;
    /// The menu that hangs under an item (a toolkit that puts a menu element
    /// between an item and its items).
    std::optional<MenuAXNode> submenu;

    friend bool operator==(const MenuNodeAttributes &, const MenuNodeAttributes &) = default;
};

/// The accessibility view of one running application's menus. Every call may
/// block on the application (bounded by its timeout): call it off the main
/// thread. Implementations guard their state with their own lock, held for
/// each whole call, so a press may run between two reads of a walk.
class MenuAXSource
{
public:
    virtual ~MenuAXSource() = default;
    MenuAXSource(const MenuAXSource &) = delete;
    MenuAXSource &operator=(const MenuAXSource &) = delete;

    /// The application's top-level menus (the menu bar's items), in order;
    /// empty when the application is gone, exposes no menu bar or does not
    /// answer.
    virtual std::vector<MenuAXNode> menuBarItems() = 0;
    /// One node's attributes, waiting at most `timeoutSeconds` per request;
    /// none for a token this source never handed out, a timeout not above 0,
    /// or a node that cannot be read. Every read hands out fresh tokens for
    /// the children it reports.
    virtual std::optional<MenuNodeAttributes> read(MenuAXNode node, double timeoutSeconds) = 0;
    /// Performs the node's press action; false for an unknown token or when
    /// the action fails.
    virtual bool press(MenuAXNode node) = 0;

protected:
    MenuAXSource() = default;
};

} // namespace ferrick::platform

#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QString>

#include <functional>

#include <optional>
#include <vector>

namespace ferrick::platform {

/// One keyboard layout the person can switch to. `id` names it (on X11 the
/// group's layout in the XKB rules names, the variant in parentheses: "us",
/// "ru", "us(intl)"); `localizedName` is what the desktop calls it, the id when
/// it gives no name. Identity is `id`; equality compares both.
struct KeyboardLayout {
    QString id;
    QString localizedName;

    friend bool operator==(const KeyboardLayout &, const KeyboardLayout &) = default;
};

/// Lists, reads and selects the keyboard layouts. Every call asks the system
/// afresh. Main thread only.
class LayoutSwitching
{
public:
    virtual ~LayoutSwitching() = default;

    /// The layouts the person can switch between, in the system's order.
    virtual std::vector<KeyboardLayout> installedSelectable() = 0;
    /// The current layout; none when the system reports none.
    virtual std::optional<KeyboardLayout> current() = 0;
    /// Selects the layout `id`; true when the system then has it current.
    virtual bool select(const QString &id) = 0;
    /// Calls `handler` when the list may have changed (the desktop's own list
    /// of sources arrived or changed); none by default.
    [[nodiscard]] virtual core::Subscription observeListChanges(std::function<void()> handler)
    {
        (void)handler;
        return {};
    }
};

} // namespace ferrick::platform

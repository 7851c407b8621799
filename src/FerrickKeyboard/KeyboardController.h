#pragma once

#include "FerrickCore/Observable.h"
#include "Platform/KeyboardLayouts.h"

#include <functional>
#include <optional>
#include <vector>

namespace ferrick::keyboard {

using platform::KeyboardLayout;

/// The keyboard layouts the person cycles through and the one believed
/// current, switched through a `LayoutSwitching`. Switches made elsewhere
/// are read before each switch of its own (so the first press after one
/// goes on from the layout the keyboard has), otherwise at `refresh()`, which
/// also runs by itself when the switcher says its list may have changed.
/// Main thread only.
class KeyboardController final
{
public:
    explicit KeyboardController(platform::LayoutSwitching &switcher);
    KeyboardController(const KeyboardController &) = delete;
    KeyboardController &operator=(const KeyboardController &) = delete;

    const std::vector<KeyboardLayout> &layouts() const { return m_layouts.value(); }
    const std::optional<KeyboardLayout> &current() const { return m_current.value(); }
    [[nodiscard]] core::Subscription observeLayouts(std::function<void(const std::vector<KeyboardLayout> &)> handler)
    {
        return m_layouts.observe(std::move(handler));
    }
    [[nodiscard]] core::Subscription observeCurrent(std::function<void(const std::optional<KeyboardLayout> &)> handler)
    {
        return m_current.observe(std::move(handler));
    }
    /// Told of each successful switch made through this controller, after `current` changed.
    void setOnSwitched(std::function<void(const KeyboardLayout &)> onSwitched) { m_onSwitched = std::move(onSwitched); }

    /// Reads the layout list, then the current layout. Calls no `onSwitched`.
    void refresh();
    /// Switches to the layout after the system's current one (wrapping); nothing with fewer than two.
    void cycle();
    /// Switches to the layout `id` of the list, unless the system has it current already.
    void select(const QString &id);

private:
    /// `current` becomes the system's current layout, when it reports one.
    void readCurrent();
    void switched(const KeyboardLayout &layout);

    platform::LayoutSwitching &m_switcher;
    core::Observable<std::vector<KeyboardLayout>> m_layouts;
    core::Observable<std::optional<KeyboardLayout>> m_current;
    std::function<void(const KeyboardLayout &)> m_onSwitched;
    core::Subscription m_listChanges;
};

} // namespace ferrick::keyboard

#pragma once

#include "FerrickCore/HotkeyBinding.h"
#include "FerrickCore/Observable.h"

#include <QString>

#include <functional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::clipboard {

/// The global shortcut that opens the clipboard history, kept in the defaults
/// as two integers ("ferrick.hotkey.keyCode", "ferrick.hotkey.modifiers").
/// A missing, malformed or rejected pair loads as the default Shift+Super+V
/// as a whole. Main thread only.
class HotkeySettings final
{
public:
    static QString keyCodeKey() { return QStringLiteral("ferrick.hotkey.keyCode"); }
    static QString modifiersKey() { return QStringLiteral("ferrick.hotkey.modifiers"); }

    /// Reads both keys; writes nothing.
    explicit HotkeySettings(platform::DefaultsStore &defaults);
    HotkeySettings(const HotkeySettings &) = delete;
    HotkeySettings &operator=(const HotkeySettings &) = delete;

    const core::HotkeyBinding &binding() const { return m_binding.value(); }
    /// Stores and persists the binding (key code first), then runs onChanged,
    /// also when it equals the current one; observers hear only of a real change.
    void setBinding(const core::HotkeyBinding &binding);
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }

    [[nodiscard]] core::Subscription observe(std::function<void(const core::HotkeyBinding &)> handler)
    {
        return m_binding.observe(std::move(handler));
    }

private:
    platform::DefaultsStore &m_defaults;
    core::Observable<core::HotkeyBinding> m_binding;
    std::function<void()> m_onChanged;
};

} // namespace ferrick::clipboard

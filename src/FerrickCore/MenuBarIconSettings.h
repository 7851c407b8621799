#pragma once

#include "FerrickCore/Observable.h"

#include <QString>

#include <functional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::core {

/// Whether the status item is shown. Stored under
/// "ferrick.hub.menuBarIconVisible"; absent or not a boolean reads as shown.
/// Main thread only.
class MenuBarIconSettings final
{
public:
    static inline const QString key = QStringLiteral("ferrick.hub.menuBarIconVisible");

    /// Reads the key and follows later changes of it made elsewhere (another
    /// Ondrel window, `ondrel-defaults write`). Writes nothing.
    explicit MenuBarIconSettings(platform::DefaultsStore &defaults);
    MenuBarIconSettings(const MenuBarIconSettings &) = delete;
    MenuBarIconSettings &operator=(const MenuBarIconSettings &) = delete;

    bool isVisible() const { return m_visible.value(); }
    /// Every assignment, also of the current value, writes the key and then
    /// calls onChanged; observers hear only of a real change.
    void setVisible(bool visible);
    [[nodiscard]] core::Subscription observeVisible(std::function<void(const bool &)> handler)
    {
        return m_visible.observe(std::move(handler));
    }

    /// Called after every write of isVisible, and after a change of the stored
    /// value made elsewhere. Replacing it drops the previous one.
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }

private:
    void storedValueChanged();

    platform::DefaultsStore &m_defaults;
    core::Observable<bool> m_visible;
    std::function<void()> m_onChanged;
    core::Subscription m_storeSubscription;
};

} // namespace ferrick::core

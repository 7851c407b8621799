#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QString>

#include <functional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::hub {

/// Window collection behaviours: on every desktop, stationary, out of the
/// window cycle (81), and the same also shown beside full-screen windows (337).
namespace FullScreenVisibilityPolicy {
inline constexpr int hiddenOverFullScreen = 81;
inline constexpr int shownOverFullScreen = 337;

constexpr int collectionBehavior(bool hidesInFullScreenApps, bool hasActiveGlance)
{
    return hidesInFullScreenApps && !hasActiveGlance ? hiddenOverFullScreen : shownOverFullScreen;
}

/// How a hub window stands toward a full-screen window in front on its display.
enum class Standing { Unaffected, Hidden, KeptAbove };

/// Without a full-screen window on the window's display nothing changes;
/// with one, behaviour 81 hides the window and 337 keeps it above.
constexpr Standing standing(int collectionBehavior, bool fullScreenWindowOnDisplay)
{
    if (!fullScreenWindowOnDisplay)
        return Standing::Unaffected;
    return collectionBehavior == hiddenOverFullScreen ? Standing::Hidden : Standing::KeptAbove;
}
} // namespace FullScreenVisibilityPolicy

/// Whether hub windows hide over full-screen applications. Every assignment of
/// the setting writes through (also of the value held), notifies every
/// observer (each surface that shares the object keeps listening) and calls
/// `onChanged`.
class FullScreenVisibilitySettings
{
public:
    static inline const QString key = QStringLiteral("ferrick.hub.hidesInFullScreenApps");
    static constexpr bool defaultValue = true;

    /// A stored Boolean is used; anything else reads as true. Writes nothing.
    explicit FullScreenVisibilitySettings(platform::DefaultsStore &defaults);

    bool hidesInFullScreenApps() const { return m_hides; }
    void setHidesInFullScreenApps(bool hides);

    std::function<void()> onChanged;
    [[nodiscard]] core::Subscription observe(std::function<void()> handler) { return m_changed.connect(std::move(handler)); }

private:
    core::Signal<> m_changed;
    platform::DefaultsStore &m_defaults;
    bool m_hides = defaultValue;
};

} // namespace ferrick::hub

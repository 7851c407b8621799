#pragma once

#include "FerrickCore/HubSurfaceID.h"
#include "FerrickCoreTypes/Signal.h"
#include "FerrickDesign/ThemeModel.h"

#include <QString>

#include <optional>

namespace ferrick::platform {
class PanelWindow;
}
namespace ferrick::design {
class AccentStore;
}

namespace ferrick::hub {

/// Keeps a panel's light or dark appearance in step with the theme.
namespace ThemeWindowAppearance {
/// True for the dark appearance.
constexpr bool isDark(design::ThemeAppearance appearance)
{
    return appearance == design::ThemeAppearance::DarkAqua;
}
/// Applies the effective palette's appearance now and on every change; the
/// binding ends with the returned subscription (its owner drops it with the window).
[[nodiscard]] core::Subscription bind(platform::PanelWindow &window, design::AccentStore &store);
} // namespace ThemeWindowAppearance

/// The usage-limit text appears in the status item only in bubble mode.
namespace StatusBarLimitsGate {
inline std::optional<QString> limitsText(core::HubSurfaceID activeSurfaceKind, const std::optional<QString> &watcherText)
{
    return activeSurfaceKind == core::HubSurfaceID::FloatingIsland ? watcherText : std::nullopt;
}
} // namespace StatusBarLimitsGate

} // namespace ferrick::hub

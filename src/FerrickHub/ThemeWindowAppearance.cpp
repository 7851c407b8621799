/*
 * Sets a window's dark or light look from the theme at once, then again whenever the theme reports
 * a change.
 */
#include "FerrickHub/ThemeWindowAppearance.h"

#include "FerrickDesign/AccentStore.h"
#include "Platform/PanelWindow.h"

namespace ferrick::hub::ThemeWindowAppearance {

core::Subscription bind(platform::PanelWindow &window, design::AccentStore &store)
{
    design::ThemeStore &theme = store.appearance();
    window.setDarkAppearance(isDark(theme.effectivePalette().appearance));
    // The callback holds both by reference, so window and store have to outlive the subscription.
    return theme.observeAppearance(
        [&window, &theme] { window.setDarkAppearance(isDark(theme.effectivePalette().appearance)); });
}

} // namespace ferrick::hub::ThemeWindowAppearance

/*
 * Assembles the live platform from UPower for the power supply, logind for power assertions and
 * lid settings, and Qt for the screens.
 */
#include "FerrickApp/utilities/UtilitiesPlatform.h"

#include "Platform/dbus/LogindLidSwitchSettings.h"
#include "Platform/dbus/LogindPowerAssertionProvider.h"
#include "Platform/dbus/UPowerPowerSupply.h"

#include <QGuiApplication>
#include <QScreen>

namespace ferrick::app {

std::unique_ptr<UtilitiesPlatform> makeLiveUtilitiesPlatform()
{
    auto live = std::make_unique<UtilitiesPlatform>();
    live->powerSupply = std::make_unique<platform::UPowerPowerSupply>();
    live->assertions = std::make_unique<platform::LogindPowerAssertionProvider>();
    // Shared by the callback and `owned`, so the settings object lives as long as either holder.
    auto lid = std::make_shared<platform::LogindLidSwitchSettings>();
    live->lidActions = [lid] { return lid->actions(); };
    live->owned = lid;
    // Qt names each screen after its output.
    live->externalDisplays = [] {
        // Counted anew on each call, so a newly connected screen is included; one built-in panel
        // plus two monitors gives 2.
        int count = 0;
        for (const QScreen *screen : QGuiApplication::screens()) {
            if (!platform::isBuiltInOutputName(screen->name()))
                ++count;
        }
        return count;
    };
    return live;
}

} // namespace ferrick::app

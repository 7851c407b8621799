#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <functional>
#include <memory>

namespace ferrick::awake {
class AgentActivityReading;
class KeepAwakeController;
class KeepAwakeSettings;
class KeepAwakeTicking;
} // namespace ferrick::awake
namespace ferrick::platform {
class BatteryReading;
class DefaultsStore;
class LidEnvironmentReading;
class PowerAssertionProviding;
} // namespace ferrick::platform

namespace ferrick::app {

class KeepAwakeMenu;

/// The keep-awake unit: settings, controller, status-menu item and ticker,
/// wired so that every change of the controller refreshes the menu, tells
/// `changed` (the settings rows) and keeps the controller ticked every 5 s
/// exactly while a session runs. Main thread only.
class KeepAwakeAssembly
{
public:
    static constexpr double tickSeconds = 5.0;

    KeepAwakeAssembly(platform::PowerAssertionProviding &assertions, platform::BatteryReading &battery,
                      awake::AgentActivityReading &agents, platform::LidEnvironmentReading &lid,
                      platform::DefaultsStore &defaults, std::function<double()> now,
                      std::unique_ptr<awake::KeepAwakeTicking> ticker);
    ~KeepAwakeAssembly();
    KeepAwakeAssembly(const KeepAwakeAssembly &) = delete;
    KeepAwakeAssembly &operator=(const KeepAwakeAssembly &) = delete;

    awake::KeepAwakeController &controller() const { return *m_controller; }
    awake::KeepAwakeSettings &settings() const { return *m_settings; }
    KeepAwakeMenu &menu() const { return *m_menu; }
    awake::KeepAwakeTicking &ticker() const { return *m_ticker; }

    /// Releases every assertion and stops the ticker (termination).
    void shutdown();

    core::Signal<> changed;

private:
    void controllerChanged();

    std::unique_ptr<awake::KeepAwakeSettings> m_settings;
    std::unique_ptr<awake::KeepAwakeController> m_controller;
    std::unique_ptr<KeepAwakeMenu> m_menu;
    std::unique_ptr<awake::KeepAwakeTicking> m_ticker;
    std::shared_ptr<KeepAwakeAssembly *> m_alive;
};

} // namespace ferrick::app

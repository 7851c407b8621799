#pragma once

#include <optional>

namespace ferrick::platform {

/// Whether the computer runs on its battery, and the battery's charge.
struct PowerSourceSnapshot {
    bool onBattery = false;
    /// The charge in whole per cent, 0…100; none when unknown.
    std::optional<int> percent;
    bool operator==(const PowerSourceSnapshot &) const = default;
};

/// Reads the power source. Never blocks and never fails: what is unknown reads
/// as not on battery, no percentage. Main thread only.
class BatteryReading
{
public:
    BatteryReading() = default;
    BatteryReading(const BatteryReading &) = delete;
    BatteryReading &operator=(const BatteryReading &) = delete;
    virtual ~BatteryReading() = default;
    virtual PowerSourceSnapshot read() = 0;
};

/// What the login manager does when the lid shuts.
enum class LidSwitchAction {
    Ignore,
    Lock,
    /// Anything else (suspend, hibernate, power off, …): the computer may sleep.
    Sleep,
};

/// What decides whether a shut lid sends the computer to sleep.
struct LidEnvironment {
    /// The computer reports a lid.
    bool hasLid = false;
    bool onACPower = false;
    /// Connected outputs that are not the built-in panel.
    int externalDisplayCount = 0;
    /// The login manager's action on battery, on external power and while docked.
    LidSwitchAction onBatteryAction = LidSwitchAction::Sleep;
    LidSwitchAction onExternalPowerAction = LidSwitchAction::Sleep;
    LidSwitchAction dockedAction = LidSwitchAction::Ignore;
    bool operator==(const LidEnvironment &) const = default;
};

/// Reads the lid environment. Never blocks and never fails: unknown parts read
/// as no lid, not on power, no external display. Main thread only.
class LidEnvironmentReading
{
public:
    LidEnvironmentReading() = default;
    LidEnvironmentReading(const LidEnvironmentReading &) = delete;
    LidEnvironmentReading &operator=(const LidEnvironmentReading &) = delete;
    virtual ~LidEnvironmentReading() = default;
    virtual LidEnvironment read() = 0;
};

} // namespace ferrick::platform

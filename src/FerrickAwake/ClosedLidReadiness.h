#pragma once

#include "Platform/PowerSource.h"

#include <variant>
#include <vector>

namespace ferrick::awake {

/// What keeps a shut-lid computer from staying awake, in this order.
enum class ClosedLidMissing { Power, ExternalDisplay };

/// Whether the computer would stay awake with its lid shut.
struct ClosedLidOutcome {
    enum class Kind { NotApplicable, StaysAwake, MaySleep };
    Kind kind = Kind::NotApplicable;
    /// For MaySleep: what would make it stay awake (power before the display);
    /// empty when nothing the person can connect would.
    std::vector<ClosedLidMissing> missing;
    bool operator==(const ClosedLidOutcome &) const = default;

    static ClosedLidOutcome notApplicable() { return {}; }
    static ClosedLidOutcome staysAwake() { return {Kind::StaysAwake, {}}; }
    static ClosedLidOutcome maySleep(std::vector<ClosedLidMissing> missing)
    {
        return {Kind::MaySleep, std::move(missing)};
    }
};

/// The closed-lid rule. The login manager decides what a shut lid does: its
/// docked action applies while an external display is connected, else its
/// external-power action on power, else its plain action. Ignore and lock keep
/// the computer awake.
namespace ClosedLidReadiness {

/// The action that applies to the given power and display state.
platform::LidSwitchAction actionFor(const platform::LidEnvironment &environment, bool onACPower, bool docked);

/// No lid: notApplicable. The present state's action keeps it awake:
/// staysAwake. Otherwise maySleep, listing `Power` when connecting power alone
/// would keep it awake and `ExternalDisplay` when a display alone would; when
/// neither alone but both together would, both; when nothing would, none.
ClosedLidOutcome evaluate(const platform::LidEnvironment &environment);

} // namespace ClosedLidReadiness

} // namespace ferrick::awake

#pragma once

#include "FerrickDock/SwitcherEvent.h"

#include <optional>
#include <set>

namespace ferrick::dock {

/// The key machine of the window switcher: Alt+Tab (Alt+Shift+Tab) opens it,
/// Tab, Shift+Tab and the arrows move the selection, releasing Alt or Return
/// commits, Escape cancels. A plain value: its owner serialises every call.
/// Time stamps are seconds of one monotonic clock; only differences count.
class WindowSwitcherMachine
{
public:
    /// How long an opening lasts before the ribbon shows.
    static constexpr double showDelay = 0.12;

    /// Handles one event; the only operation that changes the machine.
    SwitcherResponse handle(const SwitcherEvent &event, double now);

    bool isActive() const { return m_isActive; }
    bool ribbonVisible() const { return m_ribbonVisible; }
    int steps() const { return m_steps; }

private:
    SwitcherResponse keyDownWhileActive(int keyCode, SwitcherFlags flags);
    void close();

    bool m_isActive = false;
    bool m_ribbonVisible = false;
    int m_steps = 0;
    double m_openedAt = 0;
    /// Key codes whose key-down was swallowed and whose key-up is still due;
    /// it outlives an opening so the key-up is swallowed too.
    std::set<int> m_swallowedDown;
};

/// Turns the machine's step count into an index into the ordered windows:
/// an opening selects the second window, a backward opening the last.
namespace SwitcherSelection {
std::optional<int> index(int steps, int count);
}

} // namespace ferrick::dock

/*
 * Turns keyboard, modifier, tick and tap-disabled events into a response that says whether the
 * event is swallowed and which effects the caller carries out. Idle, handle() waits for the
 * opening chord; while active, key-downs go to keyDownWhileActive(), and a commit or cancel ends
 * in close(). The machine counts steps without knowing how many windows exist;
 * SwitcherSelection::index() maps that count onto a list.
 */
#include "FerrickDock/WindowSwitcherMachine.h"

namespace ferrick::dock {

namespace {

SwitcherResponse passThrough()
{
    return {};
}

SwitcherResponse swallowed(SwitcherEffect effect)
{
    return {true, {std::move(effect)}};
}

} // namespace

// Leaves m_swallowedDown alone, because keys still held at this point owe a key-up that must be
// swallowed too.
void WindowSwitcherMachine::close()
{
    m_isActive = false;
    m_ribbonVisible = false;
    m_steps = 0;
}

SwitcherResponse WindowSwitcherMachine::handle(const SwitcherEvent &event, double now)
{
    using namespace SwitcherEvents;
    if (const auto *down = std::get_if<KeyDown>(&event)) {
        if (m_isActive)
            return keyDownWhileActive(down->keyCode, down->flags);
        // A repeat cannot open the switcher. It shares the fate of its first press, so a Tab still
        // held after a commit does not reach the application.
        if (down->isRepeat)
            return {m_swallowedDown.contains(down->keyCode), {}};
        if (down->keyCode == SwitcherKey::tab
            && (down->flags == SwitcherFlags::option || down->flags == (SwitcherFlags::option | SwitcherFlags::shift))) {
            // index() adds one to the steps: 0 gives the second window, and -2 gives -1, which
            // wraps to the last.
            const int start = down->flags == SwitcherFlags::option ? 0 : -2;
            m_isActive = true;
            m_ribbonVisible = false;
            m_openedAt = now;
            m_steps = start;
            m_swallowedDown.insert(SwitcherKey::tab);
            return swallowed(SwitcherEffects::Open{start});
        }
        return passThrough();
    }
    if (const auto *up = std::get_if<KeyUp>(&event))
        return {m_swallowedDown.erase(up->keyCode) > 0, {}};
    if (std::holds_alternative<FlagsChanged>(event) || std::holds_alternative<FlagsPolled>(event)) {
        const SwitcherFlags flags = std::holds_alternative<FlagsChanged>(event) ? std::get<FlagsChanged>(event).flags
                                                                                 : std::get<FlagsPolled>(event).flags;
        if (m_isActive && !flags.contains(SwitcherFlags::option)) {
            // Copied first, since close() resets the count to 0.
            const int steps = m_steps;
            close();
            return {false, {SwitcherEffects::Commit{steps}}};
        }
        return passThrough();
    }
    if (std::holds_alternative<Tick>(event)) {
        // With an opening at 10.00 s, a tick at 10.05 does nothing and one at 10.13 shows the
        // ribbon, once per opening.
        if (m_isActive && !m_ribbonVisible && now - m_openedAt >= showDelay) {
            m_ribbonVisible = true;
            return {false, {SwitcherEffects::ShowRibbon{}}};
        }
        return passThrough();
    }
    // Tap disabled: no key-up can be trusted to arrive any more.
    m_swallowedDown.clear();
    if (m_isActive) {
        close();
        return {false, {SwitcherEffects::Cancel{}}};
    }
    return passThrough();
}

SwitcherResponse WindowSwitcherMachine::keyDownWhileActive(int keyCode, SwitcherFlags flags)
{
    // Recorded before the switch, so keys without a function here have their key-up swallowed as
    // well.
    m_swallowedDown.insert(keyCode);
    switch (keyCode) {
    case SwitcherKey::returnKey:
    case SwitcherKey::keypadEnter: {
        const int steps = m_steps;
        close();
        return swallowed(SwitcherEffects::Commit{steps});
    }
    case SwitcherKey::tab:
        m_steps += flags.contains(SwitcherFlags::shift) ? -1 : 1;
        return swallowed(SwitcherEffects::SelectionChanged{m_steps});
    case SwitcherKey::escape:
        close();
        return swallowed(SwitcherEffects::Cancel{});
    case SwitcherKey::leftArrow:
        --m_steps;
        return swallowed(SwitcherEffects::SelectionChanged{m_steps});
    case SwitcherKey::rightArrow:
        ++m_steps;
        return swallowed(SwitcherEffects::SelectionChanged{m_steps});
    default:
        return {true, {}};
    }
}

std::optional<int> SwitcherSelection::index(int steps, int count)
{
    if (count <= 0)
        return std::nullopt;
    if (count == 1)
        return 0;
    // Widened before the addition, which would overflow an int at its largest value.
    const long long next = static_cast<long long>(steps) + 1;
    long long r = next % count;
    // The remainder keeps the sign of the dividend: steps -3 with 5 windows give -2, then index 3.
    if (r < 0)
        r += count;
    return static_cast<int>(r);
}

} // namespace ferrick::dock

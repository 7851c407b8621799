/*
 * Adds up scroll travel until a downward swipe is long enough to open the panel, and stores
 * whether the swipe is on and how far it must go. The interpreter works from the samples alone and
 * keeps its sum between calls. The settings read the store once, at construction; each setter then
 * updates the member, writes the store and calls onChanged last, so a listener already reads the
 * new value.
 */
#include "FerrickHub/NotchSwipeGesture.h"

#include "Platform/DefaultsStore.h"

#include <algorithm>
#include <cmath>

namespace ferrick::hub {

std::optional<NotchSwipeGestureInterpreter::Decision>
NotchSwipeGestureInterpreter::accumulate(double deltaY, core::HubPresentationState state, bool isMomentumPhase)
{
    // This runs before the early returns, so even a momentum sample drops the travel left from the
    // previous state.
    if (!lastState || *lastState != state) {
        accumulatedDeltaY = 0;
        lastState = state;
    }
    if (isMomentumPhase || state == core::HubPresentationState::Expanded)
        return std::nullopt;
    if (!std::isfinite(deltaY))
        return std::nullopt;
    accumulatedDeltaY += deltaY;
    // At a sensitivity of 40, samples of -15, -15 and -12 reach -42 and open.
    if (accumulatedDeltaY <= -sensitivity) {
        accumulatedDeltaY = 0;
        return Decision::Open;
    }
    if (accumulatedDeltaY >= sensitivity)
        accumulatedDeltaY = 0;
    return std::nullopt;
}

void NotchSwipeGestureInterpreter::reset()
{
    accumulatedDeltaY = 0;
    lastState.reset();
}

namespace {
double clampSensitivity(double points)
{
    // NaN must be caught here, since std::clamp would hand it back unchanged.
    if (!std::isfinite(points))
        return std::isnan(points) ? NotchSwipeGestureSettings::defaultSensitivity
                                  : (points < 0 ? NotchSwipeGestureSettings::minSensitivity
                                                : NotchSwipeGestureSettings::maxSensitivity);
    return std::clamp(points, NotchSwipeGestureSettings::minSensitivity, NotchSwipeGestureSettings::maxSensitivity);
}
} // namespace

NotchSwipeGestureSettings::NotchSwipeGestureSettings(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
{
    m_isEnabled = defaults.boolValue(enabledKey).value_or(defaultIsEnabled);
    if (const auto stored = defaults.doubleValue(sensitivityKey); stored && !std::isnan(*stored))
        m_sensitivity = clampSensitivity(*stored);
}

void NotchSwipeGestureSettings::setEnabled(bool enabled)
{
    m_isEnabled = enabled;
    m_defaults.setValue(enabledKey, enabled);
    if (onChanged)
        onChanged();
}

void NotchSwipeGestureSettings::setSensitivity(double points)
{
    m_sensitivity = clampSensitivity(points);
    m_defaults.setValue(sensitivityKey, m_sensitivity);
    if (onChanged)
        onChanged();
}

} // namespace ferrick::hub

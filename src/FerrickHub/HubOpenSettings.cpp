/*
 * Loads the open mode and hover delay once, then serves them from memory. Stored and newly set
 * delays pass through the same clamp, so the held delay stays in range.
 */
#include "FerrickHub/HubOpenSettings.h"

#include "Platform/DefaultsStore.h"

#include <cmath>

namespace ferrick::hub {

namespace {
double clampDelay(double seconds)
{
    // NaN compares false with everything, so it would slip past both range checks below.
    if (std::isnan(seconds))
        return HubOpenSettings::defaultHoverDelay;
    if (seconds <= HubOpenSettings::minHoverDelay)
        return HubOpenSettings::minHoverDelay;
    if (seconds > HubOpenSettings::maxHoverDelay)
        return HubOpenSettings::maxHoverDelay;
    return seconds;
}
} // namespace

HubOpenSettings::HubOpenSettings(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
{
    const auto mode = defaults.stringValue(openModeKey);
    m_openMode = mode && *mode == QLatin1String("hover") ? HubOpenMode::Hover : HubOpenMode::Click;
    if (const auto delay = defaults.doubleValue(hoverDelayKey))
        m_hoverDelay = clampDelay(*delay);
}

void HubOpenSettings::setOpenMode(HubOpenMode mode)
{
    m_openMode = mode;
    m_defaults.setValue(openModeKey, core::rawValue(mode));
    if (onChanged)
        onChanged();
}

void HubOpenSettings::setHoverDelay(double seconds)
{
    // The clamped value is what gets stored: 5.0 is saved as 1.0, and 0.02 as 0.1.
    m_hoverDelay = clampDelay(seconds);
    m_defaults.setValue(hoverDelayKey, m_hoverDelay);
    if (onChanged)
        onChanged();
}

} // namespace ferrick::hub

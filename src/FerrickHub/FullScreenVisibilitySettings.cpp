/*
 * Caches one stored Boolean and announces each assignment.
 */
#include "FerrickHub/FullScreenVisibilitySettings.h"

#include "Platform/DefaultsStore.h"

namespace ferrick::hub {

FullScreenVisibilitySettings::FullScreenVisibilitySettings(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
    , m_hides(defaults.boolValue(key).value_or(defaultValue))
{
}

void FullScreenVisibilitySettings::setHidesInFullScreenApps(bool hides)
{
    // Cache and store are updated before anyone is notified, so a handler that reads the setting
    // sees the new value.
    m_hides = hides;
    m_defaults.setValue(key, hides);
    m_changed.emit();
    if (onChanged)
        onChanged();
}

} // namespace ferrick::hub

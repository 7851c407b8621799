/*
 * Reads the surface preference from the defaults store at construction, holds it in an observable,
 * and writes each assignment back as its raw text.
 */
#include "FerrickHub/HubSurfacePreferenceSettings.h"

#include "Platform/DefaultsStore.h"

namespace ferrick::hub {

HubSurfacePreferenceSettings::HubSurfacePreferenceSettings(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
    , m_preference(core::fromRaw<HubSurfacePreference>(defaults.stringValue(key).value_or(QString()))
                       .value_or(HubSurfacePreference::Auto))
{
}

void HubSurfacePreferenceSettings::setPreference(HubSurfacePreference preference)
{
    // The value in memory changes before the stored one.
    m_preference.set(preference);
    m_defaults.setValue(key, core::rawValue(preference));
}

} // namespace ferrick::hub

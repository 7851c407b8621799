/*
 * Loads a banner switch from the defaults store once, then keeps the observable value and the
 * store together on each assignment.
 */
#include "FerrickCore/VersionBannerSettings.h"

#include "Platform/DefaultsStore.h"

namespace ferrick::core {

VersionBannerSettings::VersionBannerSettings(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
    , m_enabled(defaults.boolValue(key).value_or(true))
{
}

void VersionBannerSettings::setEnabled(bool enabled)
{
    m_enabled.set(enabled);
    m_defaults.setValue(key, enabled);
}

} // namespace ferrick::core

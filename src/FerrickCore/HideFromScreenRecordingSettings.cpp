/*
 * Keeps a stored boolean and its observable in step: a change goes to the observable first, then
 * the store, and the callback runs last.
 */
#include "FerrickCore/HideFromScreenRecordingSettings.h"

#include "Platform/DefaultsStore.h"

namespace ferrick::core {

HideFromScreenRecordingSettings::HideFromScreenRecordingSettings(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
    , m_enabled(defaults.boolValue(key).value_or(false))
{
}

void HideFromScreenRecordingSettings::setEnabled(bool enabled)
{
    m_enabled.set(enabled);
    m_defaults.setValue(key, enabled);
    if (m_onChanged)
        m_onChanged();
}

} // namespace ferrick::core

/*
 * Keeps the switch in step with its stored value: construction adopts a stored Boolean if there is
 * one, and setEnabled updates isEnabled and the store before calling onChanged.
 */
#include "FerrickChassisTap/ChassisTapSettings.h"

#include "Platform/DefaultsStore.h"

namespace ferrick::chassistap {

ChassisTapSettings::ChassisTapSettings(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
{
    if (const std::optional<bool> stored = m_defaults.boolValue(key()))
        isEnabled.set(*stored);
}

void ChassisTapSettings::setEnabled(bool value)
{
    isEnabled.set(value);
    m_defaults.setValue(key(), value);
    if (onChanged)
        onChanged();
}

} // namespace ferrick::chassistap

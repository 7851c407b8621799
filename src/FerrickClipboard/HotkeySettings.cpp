/*
 * Loads the shortcut from two stored integers, falling back to the default binding when
 * makePersisted refuses the pair, and writes changes back. setBinding runs the change callback
 * last, when both keys have been handed to the store.
 */
#include "FerrickClipboard/HotkeySettings.h"

#include "Platform/DefaultsStore.h"

namespace ferrick::clipboard {

HotkeySettings::HotkeySettings(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
    , m_binding(core::HotkeyBinding::makePersisted(defaults.integerValue(keyCodeKey()),
                                                   defaults.integerValue(modifiersKey()))
                    .value_or(core::HotkeyBinding::defaultBinding()))
{
}

void HotkeySettings::setBinding(const core::HotkeyBinding &binding)
{
    m_binding.set(binding);
    m_defaults.setValue(keyCodeKey(), binding.persistedKeyCode());
    m_defaults.setValue(modifiersKey(), binding.persistedModifiers());
    if (m_onChanged)
        m_onChanged();
}

} // namespace ferrick::clipboard

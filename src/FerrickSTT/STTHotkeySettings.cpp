/*
 * Keeps the speech hotkey in memory and writes each new one to the defaults store; stored numbers
 * that make no binding give way to the default.
 */
#include "FerrickSTT/STTHotkeySettings.h"

#include "Platform/DefaultsStore.h"

namespace ferrick::stt {

STTHotkeySettings::STTHotkeySettings(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
    , m_binding(core::HotkeyBinding::makePersisted(defaults.integerValue(keyCodeKey()),
                                                   defaults.integerValue(modifiersKey()))
                    .value_or(defaultBinding()))
{
}

void STTHotkeySettings::setBinding(std::uint16_t keyCode, core::ModifierFlags modifiers)
{
    const core::HotkeyBinding binding(keyCode, modifiers);
    // Compared before `m_binding` is overwritten; only a real change emits `m_changed`, while
    // `m_onChanged` runs on every call.
    const bool changed = !(binding == m_binding);
    m_binding = binding;
    m_defaults.setValue(keyCodeKey(), binding.persistedKeyCode());
    m_defaults.setValue(modifiersKey(), binding.persistedModifiers());
    if (changed)
        m_changed.emit();
    if (m_onChanged)
        m_onChanged();
}

} // namespace ferrick::stt

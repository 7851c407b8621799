/*
 * Keeps a shortcut's key code and modifiers in memory and mirrors them to two stored integers.
 * Construction starts from the defaults and takes the stored pair only if both halves pass; later
 * changes update the observables first, then the store, then call onChanged.
 */
#include "FerrickCore/RecordedHotkeySettings.h"

#include "Platform/DefaultsStore.h"

namespace ferrick::core {

RecordedHotkeySettings::RecordedHotkeySettings(platform::DefaultsStore &defaults, const QString &keyPrefix,
                                               quint16 defaultKeyCode, ModifierFlags defaultModifiers)
    : m_defaults(defaults)
    , m_keyCodeKey(keyPrefix + QStringLiteral(".keyCode"))
    , m_modifiersKey(keyPrefix + QStringLiteral(".modifiers"))
    , m_defaultKeyCode(defaultKeyCode)
    , m_defaultModifiers(defaultModifiers.masked(ModifierFlags::shiftControlOptionCommand))
    , m_keyCode(m_defaultKeyCode)
    , m_modifiers(m_defaultModifiers)
{
    const auto storedCode = defaults.integerValue(m_keyCodeKey);
    const auto storedModifiers = defaults.integerValue(m_modifiersKey);
    // Checked before narrowing to quint16, where 65536 would wrap to key code 0.
    if (!storedCode || *storedCode < 0 || *storedCode > 65535)
        return;
    if (!storedModifiers || *storedModifiers < 0)
        return;
    const ModifierFlags modifiers{quint64(*storedModifiers)};
    // Shift alone is not enough: such a pair is dropped whole, key code included.
    if (!modifiers.containsAny(ModifierFlags::controlOptionCommand))
        return;
    m_keyCode.set(quint16(*storedCode));
    m_modifiers.set(modifiers.masked(ModifierFlags::shiftControlOptionCommand));
}

bool RecordedHotkeySettings::isDefault() const
{
    return keyCode() == m_defaultKeyCode && modifiers() == m_defaultModifiers;
}

void RecordedHotkeySettings::setBinding(quint16 keyCode, ModifierFlags modifiers)
{
    // Key code observers run here, before the modifiers change, so one that reads modifiers()
    // still sees the old ones.
    m_keyCode.set(keyCode);
    m_modifiers.set(modifiers.masked(ModifierFlags::shiftControlOptionCommand));
    m_defaults.setValue(m_keyCodeKey, qint64(this->keyCode()));
    m_defaults.setValue(m_modifiersKey, qint64(this->modifiers().rawValue));
    if (m_onChanged)
        m_onChanged();
}

void RecordedHotkeySettings::resetToDefault()
{
    m_keyCode.set(m_defaultKeyCode);
    m_modifiers.set(m_defaultModifiers);
    // With the keys gone, the next construction uses whatever defaults it is given.
    m_defaults.removeValue(m_keyCodeKey);
    m_defaults.removeValue(m_modifiersKey);
    if (m_onChanged)
        m_onChanged();
}

} // namespace ferrick::core

/*
 * Keeps the three choices in memory, reading the defaults only at construction, and works out the
 * variant and palettes on request. Each setter assigns the member, writes the raw value and then
 * emits, so a handler that calls back sees the new state. The specific signal goes out before the
 * appearance signal.
 */
#include "FerrickDesign/ThemeStore.h"

#include "FerrickDesign/StylePalette.h"
#include "FerrickDesign/ThemeTable.h"
#include "Platform/DefaultsStore.h"

namespace ferrick::design {
namespace {

template<typename E>
E readChoice(const platform::DefaultsStore &defaults, const QString &key, E fallback)
{
    const std::optional<QString> raw = defaults.stringValue(key);
    if (!raw)
        return fallback;
    // A stored text that matches no case ends like a missing key: "blue" under themeMode gives
    // Dark.
    return core::fromRaw<E>(*raw).value_or(fallback);
}

} // namespace

ThemeStore::ThemeStore(platform::DefaultsStore &defaults, bool systemIsDark)
    : m_defaults(defaults)
    , m_theme(readChoice(defaults, themeKey, ThemeKey::Ondrel))
    , m_mode(readChoice(defaults, modeKey, ThemeMode::Dark))
    , m_style(readChoice(defaults, styleKey, StyleKey::Ondrel))
    , m_systemIsDark(systemIsDark)
{
}

void ThemeStore::setTheme(ThemeKey theme)
{
    const bool changed = theme != m_theme;
    m_theme = theme;
    m_defaults.setValue(themeKey, core::rawValue(theme));
    if (changed) {
        m_themeChanged.emit();
        m_appearanceChanged.emit();
    }
}

void ThemeStore::setMode(ThemeMode mode)
{
    const bool changed = mode != m_mode;
    // Must be read before m_mode changes. With a dark system, going from Auto to Dark leaves the
    // variant Dark, so only the mode signal fires.
    const ThemeVariant before = variant();
    m_mode = mode;
    m_defaults.setValue(modeKey, core::rawValue(mode));
    if (changed) {
        m_modeChanged.emit();
        if (variant() != before)
            m_appearanceChanged.emit();
    }
}

void ThemeStore::setStyle(StyleKey style)
{
    const bool changed = style != m_style;
    m_style = style;
    m_defaults.setValue(styleKey, core::rawValue(style));
    if (changed) {
        m_styleChanged.emit();
        m_appearanceChanged.emit();
    }
}

void ThemeStore::setSystemIsDark(bool dark)
{
    if (dark == m_systemIsDark)
        return;
    m_systemIsDark = dark;
    m_systemIsDarkChanged.emit();
    // A fixed Light or Dark mode ignores the flag, so the variant cannot have moved.
    if (m_mode == ThemeMode::Auto)
        m_appearanceChanged.emit();
}

ThemeVariant ThemeStore::variant() const
{
    switch (m_mode) {
    case ThemeMode::Light:
        return ThemeVariant::Light;
    case ThemeMode::Dark:
        return ThemeVariant::Dark;
    case ThemeMode::Auto:
        break;
    }
    return m_systemIsDark ? ThemeVariant::Dark : ThemeVariant::Light;
}

const ThemePalette &ThemeStore::palette() const
{
    return ThemeTable::palette(m_theme, variant());
}

ThemePalette ThemeStore::effectivePalette() const
{
    // Auto is resolved to light or dark here, before the style is applied.
    return StylePalette::effective(m_theme, variant(), m_style);
}

} // namespace ferrick::design

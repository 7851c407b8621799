#pragma once

#include "FerrickDesign/ThemePalette.h"
#include "FerrickCoreTypes/Signal.h"

#include <QString>

#include <functional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::design {

/// The user's theme, mode and style, kept in the defaults under the bare keys
/// "theme", "themeMode" and "style", plus the current system appearance.
/// Every set writes through (even an unchanged value); observers hear only of
/// real changes, after the value is stored. Main thread only.
class ThemeStore
{
public:
    static inline const QString themeKey = QStringLiteral("theme");
    static inline const QString modeKey = QStringLiteral("themeMode");
    static inline const QString styleKey = QStringLiteral("style");

    /// Loads the choice; unreadable values fall back (theme and style to
    /// `ondrel`, mode to `dark`) and stay in the defaults untouched.
    ThemeStore(platform::DefaultsStore &defaults, bool systemIsDark);
    ThemeStore(const ThemeStore &) = delete;
    ThemeStore &operator=(const ThemeStore &) = delete;

    ThemeKey theme() const { return m_theme; }
    void setTheme(ThemeKey theme);
    ThemeMode mode() const { return m_mode; }
    void setMode(ThemeMode mode);
    StyleKey style() const { return m_style; }
    void setStyle(StyleKey style);
    bool systemIsDark() const { return m_systemIsDark; }
    /// Stores the flag only; nothing is written to the defaults.
    void setSystemIsDark(bool dark);

    /// light or dark; in `auto` mode the system appearance decides.
    ThemeVariant variant() const;
    /// The table palette of the current theme and variant, without the style.
    const ThemePalette &palette() const;
    /// The palette views paint from: the style applied to the table palette.
    /// Recomputed on every call.
    ThemePalette effectivePalette() const;

    [[nodiscard]] core::Subscription observeTheme(std::function<void()> handler) { return m_themeChanged.connect(std::move(handler)); }
    [[nodiscard]] core::Subscription observeMode(std::function<void()> handler) { return m_modeChanged.connect(std::move(handler)); }
    [[nodiscard]] core::Subscription observeStyle(std::function<void()> handler) { return m_styleChanged.connect(std::move(handler)); }
    [[nodiscard]] core::Subscription observeSystemIsDark(std::function<void()> handler)
    {
        return m_systemIsDarkChanged.connect(std::move(handler));
    }
    /// Called once per change that can alter `effectivePalette()`: theme, mode,
    /// style, and the system appearance while the mode is `auto`.
    [[nodiscard]] core::Subscription observeAppearance(std::function<void()> handler)
    {
        return m_appearanceChanged.connect(std::move(handler));
    }

private:
    platform::DefaultsStore &m_defaults;
    ThemeKey m_theme = ThemeKey::Ondrel;
    ThemeMode m_mode = ThemeMode::Dark;
    StyleKey m_style = StyleKey::Ondrel;
    bool m_systemIsDark = true;
    core::Signal<> m_themeChanged;
    core::Signal<> m_modeChanged;
    core::Signal<> m_styleChanged;
    core::Signal<> m_systemIsDarkChanged;
    core::Signal<> m_appearanceChanged;
};

} // namespace ferrick::design

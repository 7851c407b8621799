#pragma once

#include "FerrickDesign/AccentResolvedPalette.h"
#include "FerrickDesign/DSAccentRole.h"
#include "FerrickDesign/DSControlPaint.h"
#include "FerrickDesign/StyleTokens.h"
#include "FerrickDesign/ThemePalette.h"

#include <QColor>

namespace ferrick::design {

/// What every view reads at draw time: the theme palette (`dsTheme`), the
/// style (`dsStyle`) and its tokens (`dsStyleTokens`), the accent palette
/// (`dsAccent`), whether the tree lives in a menu (`dsMenuHouse`), the system
/// accent colour and the colour scheme. An accent house sets it on a root
/// widget (DesignScope); widgets below read it with DesignScope::environment(this).
/// Outside any house the defaults apply: the first theme's dark palette, the
/// first style, the first accent preset, no menu house, system accent 007AFF.
struct DesignEnvironment {
    ThemePalette theme;
    StyleKey style = StyleKey::Ondrel;
    AccentResolvedPalette accent;
    bool menuHouse = false;
    std::uint32_t systemAccentHex = 0x007AFF;
    ColorScheme colorScheme = ColorScheme::Dark;

    DesignEnvironment();

    /// The token set of `style`.
    const StyleTokens &styleTokens() const;
    std::uint32_t themeHex(ThemeToken token) const { return theme.hex(token); }
    QColor themeColor(ThemeToken token) const;
    std::uint32_t accentHex(DSAccentRole role) const;
    QColor accentColor(DSAccentRole role) const;
    /// The colour of a control paint role here; transparent for `Clear`.
    QColor paint(DSControlPaint paint) const;

    bool operator==(const DesignEnvironment &) const = default;
};

} // namespace ferrick::design

/*
 * Turns roles into colours using the values held in the environment. Theme and accent are stored
 * as whole palettes, while the style is only a key, so its tokens are looked up again on each
 * call.
 */
#include "FerrickDesign/DesignEnvironment.h"

#include "FerrickDesign/AccentPresetTable.h"
#include "FerrickDesign/DSHex.h"
#include "FerrickDesign/StyleTable.h"
#include "FerrickDesign/ThemeTable.h"

namespace ferrick::design {

DesignEnvironment::DesignEnvironment()
    : theme(ThemeTable::ondrelDark())
    , accent(AccentPresetTable::values(AccentPresetKey::Ondrel))
{
}

const StyleTokens &DesignEnvironment::styleTokens() const
{
    return StyleTable::tokens(style);
}

QColor DesignEnvironment::themeColor(ThemeToken token) const
{
    return DSHex::color(theme.hex(token));
}

std::uint32_t DesignEnvironment::accentHex(DSAccentRole role) const
{
    return DSAccentRoleColor::hex(role, accent, colorScheme, menuHouse);
}

QColor DesignEnvironment::accentColor(DSAccentRole role) const
{
    return DSHex::color(accentHex(role));
}

QColor DesignEnvironment::paint(DSControlPaint role) const
{
    const std::optional<std::uint32_t> value = hex(role, theme, accent);
    // Tests whether a value is present, not whether it is nonzero, so 0x000000 still goes to
    // DSHex::color.
    return value ? DSHex::color(*value) : QColor(Qt::transparent);
}

} // namespace ferrick::design

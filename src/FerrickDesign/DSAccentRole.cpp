/*
 * Looks up one packed colour in an already resolved palette; the menu flag and the colour scheme
 * are consulted for `Tint` alone.
 */
#include "FerrickDesign/DSAccentRole.h"

namespace ferrick::design {

std::uint32_t DSAccentRoleColor::hex(DSAccentRole role, const AccentResolvedPalette &palette, ColorScheme colorScheme,
                                     bool isMenuHouse)
{
    switch (role) {
    case DSAccentRole::Mark: return palette.mark;
    case DSAccentRole::Text: return palette.text;
    case DSAccentRole::Hover: return palette.hover;
    case DSAccentRole::Fill: return palette.fill;
    case DSAccentRole::On: return palette.on;
    case DSAccentRole::Soft: return palette.soft;
    case DSAccentRole::Tint:
        if (!isMenuHouse)
            return palette.text;
        return colorScheme == ColorScheme::Dark ? palette.menuDark : palette.menuLight;
    }
    // Reached only when `role` holds a value outside the cases above, which all return.
    return palette.text;
}

} // namespace ferrick::design

/*
 * Tests whether an accent text colour stands clear of three others: one OKLab distance under the
 * minimum rejects it, and the palette overload feeds its colours to the explicit one.
 */
#include "FerrickDesign/LimitsCTA.h"

#include "FerrickDesign/AccentResolve.h"

namespace ferrick::design {

bool LimitsCTA::usesAccent(std::uint32_t accentText, std::uint32_t warning, std::uint32_t danger, std::uint32_t text2)
{
    for (std::uint32_t other : {warning, danger, text2}) {
        if (AccentResolve::deltaE(accentText, other) < minimumDeltaE)
            return false;
    }
    return true;
}

bool LimitsCTA::usesAccent(std::uint32_t accentText, const ThemePalette &theme)
{
    return usesAccent(accentText, theme.warning, theme.danger, theme.text2);
}

} // namespace ferrick::design

/*
 * Holds the four preset accents, one written out in full and three derived from a mark seed and a
 * soft seed. Derivation runs the contrast searches of AccentResolve, so the finished table is kept
 * and later lookups only index it.
 */
#include "FerrickDesign/AccentPresetTable.h"

#include "FerrickDesign/AccentResolve.h"
#include "FerrickDesign/DSContrast.h"

#include <algorithm>
#include <array>

namespace ferrick::design {
namespace {

// The first theme's dark raised colour and the fixed menu backgrounds.
constexpr std::uint32_t darkRaised = 0x202329;
constexpr std::uint32_t lightMenu = 0xD8D8D8;
constexpr std::uint32_t darkMenu = 0x323232;

} // namespace

std::uint32_t AccentPresetTable::onColour(std::uint32_t mark)
{
    // A tie goes to black. For a white mark the ratios are 21 against black and 1 against white,
    // so black is chosen.
    return DSContrast::ratio(mark, 0x000000) >= DSContrast::ratio(mark, 0xFFFFFF) ? 0x000000 : 0xFFFFFF;
}

AccentPresetValues AccentPresetTable::derive(std::uint32_t markSeed, std::uint32_t softSeed)
{
    AccentPresetValues v;
    v.mark = v.text = v.fill = AccentResolve::raise(markSeed, darkRaised);
    v.soft = AccentResolve::raise(softSeed, darkRaised);
    v.hover = AccentResolve::at(v.mark, std::min(AccentResolve::oklab(v.mark).L + 0.06, 0.99));
    v.on = onColour(v.mark);
    v.menuLight = AccentResolve::lower(markSeed, lightMenu);
    v.menuDark = AccentResolve::raise(markSeed, darkMenu);
    return v;
}

const AccentPresetValues &AccentPresetTable::values(AccentPresetKey key)
{
    // The order must follow AccentPresetKey, because the key's number is the index and is not
    // range-checked. Within the literal entry the values follow the field order of
    // AccentResolvedPalette.
    static const std::array<AccentPresetValues, 4> all = {
        AccentPresetValues{0x5468FF, 0x6E80FF, 0x8598FE, 0x4D60EB, 0xFFFFFF, 0x9B8CFF, 0x3F4AE0, 0x7A93FF},
        derive(0xF7B53B, 0x143B58),
        derive(0x488067, 0xECDDB4),
        derive(0x82A4BD, 0xCFDDDE),
    };
    return all[std::size_t(key)];
}

} // namespace ferrick::design

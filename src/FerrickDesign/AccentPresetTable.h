#pragma once

#include "FerrickDesign/AccentResolvedPalette.h"
#include "FerrickCore/EnumTraits.h"

namespace ferrick::design {

enum class AccentPresetKey { Ondrel, Honey, Cypress, Cerulean };

/// The four fixed accents: the shipped one and three derived once from seeds.
namespace AccentPresetTable {

/// The preset of `key`; the derived ones are computed on first use (thread-safe).
const AccentPresetValues &values(AccentPresetKey key);
/// mark = seed raised against 202329; text = fill = mark; soft = soft seed
/// raised likewise; hover 0.06 lighter; on black or white; menu colours from the seed.
AccentPresetValues derive(std::uint32_t markSeed, std::uint32_t softSeed);

/// Black when it reads at least as well on `mark` as white does, else white.
std::uint32_t onColour(std::uint32_t mark);

} // namespace AccentPresetTable
} // namespace ferrick::design

namespace ferrick::core {
template<>
struct EnumTraits<design::AccentPresetKey> {
    using E = design::AccentPresetKey;
    static constexpr std::array cases = {
        EnumCase<E>{E::Ondrel, u"ondrel"}, EnumCase<E>{E::Honey, u"honey"},
        EnumCase<E>{E::Cypress, u"cypress"}, EnumCase<E>{E::Cerulean, u"cerulean"},
    };
};
} // namespace ferrick::core

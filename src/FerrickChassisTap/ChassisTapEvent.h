#pragma once

#include "FerrickCore/EnumTraits.h"

namespace ferrick::chassistap {

/// The side of the casing that was struck.
enum class ChassisTapSide { Left, Right };

/// One decided group of taps on one side: 1, 2 or 3 taps, and when the group
/// was decided (sample time, or the group's deadline when it timed out).
struct ChassisTapEvent {
    ChassisTapSide side = ChassisTapSide::Left;
    int tapCount = 0;
    double t = 0;
    bool operator==(const ChassisTapEvent &) const = default;
};

} // namespace ferrick::chassistap

namespace ferrick::core {
template<>
struct EnumTraits<chassistap::ChassisTapSide> {
    using E = chassistap::ChassisTapSide;
    static constexpr std::array cases = {EnumCase<E>{E::Left, u"left"}, EnumCase<E>{E::Right, u"right"}};
};
} // namespace ferrick::core

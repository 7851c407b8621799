#pragma once

#include <cstdint>

namespace ferrick::core {

/// Whether the display server's time `time` (milliseconds, wrapping after
/// about 49.7 days) comes before `reference`. As the X protocol orders its
/// times: the later one is less than half the clock's range ahead.
constexpr bool serverTimeIsBefore(std::uint32_t time, std::uint32_t reference)
{
    return time != reference && std::uint32_t(reference - time) < 0x80000000u;
}

} // namespace ferrick::core

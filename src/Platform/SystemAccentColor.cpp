#include "Platform/SystemAccentColor.h"

#include <algorithm>
#include <cmath>

namespace ferrick::platform {

std::uint32_t SystemAccentColor::pack(double red, double green, double blue)
{
    // The desktop portal reports an unset accent colour as channels outside 0…1.
    for (double c : {red, green, blue}) {
        if (!(c >= 0.0 && c <= 1.0))
            return fallbackHex;
    }
    auto channel = [](double c) { return std::uint32_t(std::clamp(std::round(c * 255.0), 0.0, 255.0)); };
    return (channel(red) << 16) | (channel(green) << 8) | channel(blue);
}

} // namespace ferrick::platform

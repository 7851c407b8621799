#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <cstdint>
#include <functional>

namespace ferrick::platform {

/// The desktop's accent colour as a 24-bit 0xRRGGBB value. Main thread only.
class SystemAccentColor
{
public:
    /// The colour used when the desktop offers none.
    static constexpr std::uint32_t fallbackHex = 0x007AFF;

    virtual ~SystemAccentColor() = default;
    SystemAccentColor() = default;
    SystemAccentColor(const SystemAccentColor &) = delete;
    SystemAccentColor &operator=(const SystemAccentColor &) = delete;

    /// The current colour; `fallbackHex` when the desktop has none. Never blocks.
    virtual std::uint32_t currentHex() const = 0;
    /// Called on the main thread after the colour changed.
    [[nodiscard]] virtual core::Subscription observe(std::function<void()> handler) = 0;

    /// Packs channels in 0…1: each × 255, rounded halves away from zero,
    /// clamped to 0…255, red in bits 16–23. A channel that is not a number or
    /// lies outside 0…1 means "no colour" and gives `fallbackHex`.
    static std::uint32_t pack(double red, double green, double blue);
};

} // namespace ferrick::platform

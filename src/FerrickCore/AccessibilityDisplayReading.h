#pragma once

namespace ferrick::core {

/// The two accessibility display settings the hub surfaces honour. Surfaces
/// read them each time they lay themselves out.
class AccessibilityDisplayReading
{
public:
    virtual ~AccessibilityDisplayReading() = default;
    virtual bool reduceMotionEnabled() const = 0;
    virtual bool reduceTransparencyEnabled() const = 0;
};

} // namespace ferrick::core

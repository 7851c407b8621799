#pragma once

namespace ferrick::platform {

/// Wall-clock time as seconds since 1970 (the unit every stored date uses).
class Clock
{
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

/// The system clock.
class SystemClock final : public Clock
{
public:
    double now() const override;
};

} // namespace ferrick::platform

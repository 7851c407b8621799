#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

namespace ferrick::platform {

/// Whether pointing devices scroll naturally (the content follows the
/// fingers, so a wheel event's deltas are inverted from the fingers' motion).
/// Read afresh at every question, so a change made while running counts at
/// the next event. Main thread only.
class NaturalScrollingReading
{
public:
    NaturalScrollingReading() = default;
    NaturalScrollingReading(const NaturalScrollingReading &) = delete;
    NaturalScrollingReading &operator=(const NaturalScrollingReading &) = delete;
    virtual ~NaturalScrollingReading() = default;

    /// The setting of the input device `deviceId` (the X input device that
    /// sent the event); none when the device has no such setting.
    virtual std::optional<bool> deviceSetting(qint64 deviceId) = 0;
    /// The desktop's own setting for devices without one of their own; none when it has none.
    virtual std::optional<bool> desktopSetting() = 0;
};

/// Whether an event's deltas are inverted from the fingers' motion: the
/// sending device's setting, else the desktop's, else what the toolkit
/// reported. `reading` null or no device: what the toolkit reported.
bool isInvertedFromDevice(NaturalScrollingReading *reading, std::optional<qint64> deviceId, bool reportedByToolkit);

} // namespace ferrick::platform

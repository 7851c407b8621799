/*
 * Settles one event's scroll inversion from up to three answers, most specific first.
 */
#include "Platform/NaturalScrolling.h"

namespace ferrick::platform {

bool isInvertedFromDevice(NaturalScrollingReading *reading, std::optional<qint64> deviceId, bool reportedByToolkit)
{
    if (!reading)
        return reportedByToolkit;
    if (deviceId) {
        // Tests for presence, so a device's false still overrules a desktop's true.
        if (const std::optional<bool> device = reading->deviceSetting(*deviceId))
            return *device;
    }
    return reading->desktopSetting().value_or(reportedByToolkit);
}

} // namespace ferrick::platform

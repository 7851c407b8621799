// The date detector: any text, at a fixed moment in a zone the first byte
// picks. Every detection must lie within the text.
#include "FuzzInput.h"

#include "FerrickCalendar/DateDetector.h"

#include <QTimeZone>

#include "Zones.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace ferrick::calendar;
    if (size == 0)
        return 0;
    const QString text = fuzz::text(data + 1, size - 1);
    for (const DetectedDate &found : DateDetector::detect(text, fuzz::now, fuzz::zone(data[0]))) {
        if (found.location < 0 || found.length < 0 || found.location + found.length > text.size())
            __builtin_trap();
    }
    return 0;
}

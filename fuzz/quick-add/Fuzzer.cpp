// Quick-add: any text typed into the calendar's quick-add field, read with the
// date detector at a fixed moment in a zone the first byte picks.
#include "FuzzInput.h"

#include "FerrickCalendar/DateDetector.h"
#include "FerrickCalendar/QuickEventParser.h"

#include <QTimeZone>

#include "Zones.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace ferrick::calendar;
    if (size == 0)
        return 0;
    const QTimeZone zone = fuzz::zone(data[0]);
    const QString text = fuzz::text(data + 1, size - 1);
    const auto detect = [&zone](const QString &t) { return DateDetector::detect(t, fuzz::now, zone); };
    (void)QuickEventParser::parse(text, zone, detect);
    if (const auto clock = ClockTime::extract(text)) {
        if (clock->location < 0 || clock->location + clock->length > text.size())
            __builtin_trap();
        (void)clock->applied(fuzz::now, zone);
        (void)QuickEventParser::cut(text, clock->location, clock->length);
    }
    return 0;
}

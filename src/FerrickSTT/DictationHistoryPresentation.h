#pragma once

#include "FerrickSTT/DictationEntry.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace ferrick::stt {

/// The texts a history row shows. Dates are seconds since 1970; days are
/// counted in `zone` on the Gregorian calendar.
namespace DictationHistoryPresentation {

/// The locale's rendering of the skeleton "Hm" for a time today, "EHm" for 1 to
/// 6 days back, otherwise "dMMM" within the same year and "dMMMyyyy" before it
/// (also for a date after today).
QString when(double date, double now, const QTimeZone &zone, const QLocale &locale);
/// "1 word", else the count followed by " words" ("0 words").
QString size(const QString &text);
/// when, ", ", size, ": ", then the entry's display line.
QString accessibilityLabel(const DictationEntry &entry, double now, const QTimeZone &zone, const QLocale &locale);

/// The skeleton `when` picks (exposed so the choice is testable apart from
/// the locale's data).
QString skeleton(double date, double now, const QTimeZone &zone);

} // namespace DictationHistoryPresentation

} // namespace ferrick::stt

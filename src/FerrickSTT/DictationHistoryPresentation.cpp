/*
 * Builds the short texts that describe a dictation: its age, its word count and a spoken label
 * joining both with the display line. skeleton() picks the date fields from the distance in
 * calendar days, and when() lets ICU order and punctuate them for the locale. An ICU failure on
 * that path gives an empty string.
 */
#include "FerrickSTT/DictationHistoryPresentation.h"

#include <QDateTime>
#include <QRegularExpression>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace ferrick::stt::DictationHistoryPresentation {

namespace {

icu::UnicodeString toIcu(const QString &text)
{
    // Both libraries store UTF-16, so the units are copied as they are, without conversion.
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QDate dayIn(double seconds, const QTimeZone &zone)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), zone).date();
}

} // namespace

QString skeleton(double date, double now, const QTimeZone &zone)
{
    const QDate day = dayIn(date, zone);
    const QDate today = dayIn(now, zone);
    // Positive for past days. Calendar days count, not 24-hour spans: 23:50 seen at 00:10 is
    // already 1.
    const qint64 days = day.daysTo(today);
    if (days == 0)
        return QStringLiteral("Hm");
    // Seven days back would show the same weekday name as today, so this form ends at 6.
    if (days >= 1 && days <= 6)
        return QStringLiteral("EHm");
    // On 2 January, 20 December is 13 days back but in another year, so the year is added.
    return day.year() == today.year() ? QStringLiteral("dMMM") : QStringLiteral("dMMMyyyy");
}

QString when(double date, double now, const QTimeZone &zone, const QLocale &locale)
{
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    if (U_FAILURE(status))
        return {};
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton(date, now, zone)), status);
    if (U_FAILURE(status))
        return {};
    icu::SimpleDateFormat format(pattern, icuLocale, status);
    if (U_FAILURE(status))
        return {};
    // The formatter takes ownership of the zone created here, so it must not be deleted.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(toIcu(QString::fromUtf8(zone.id()))));
    icu::UnicodeString result;
    format.format(UDate(date * 1000.0), result);
    return fromIcu(result);
}

QString size(const QString &text)
{
    // With the Unicode option a no-break space separates words too, not just ASCII white space.
    static const QRegularExpression separators(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    // Skipping empty parts keeps outer spaces from counting: " a b " gives 2 and a blank text 0.
    const qsizetype words = text.split(separators, Qt::SkipEmptyParts).size();
    return words == 1 ? QStringLiteral("1 word") : QStringLiteral("%1 words").arg(words);
}

QString accessibilityLabel(const DictationEntry &entry, double now, const QTimeZone &zone, const QLocale &locale)
{
    return when(entry.createdAt, now, zone, locale) + QStringLiteral(", ") + size(entry.text) + QStringLiteral(": ")
        + entry.displayLine();
}

} // namespace ferrick::stt::DictationHistoryPresentation

/*
 * Reads the last-exit record from key=value lines and turns it into the text shown to the user.
 * Parsing first collects all lines, then picks out the keys it needs, so line order does not
 * matter and unknown keys are ignored.
 */
#include "FerrickCore/LastExit.h"

#include "FerrickCore/NumberParsing.h"

#include <QDateTime>
#include <QHash>

namespace ferrick::core {

std::optional<LastExit> LastExit::parse(QStringView text)
{
    QHash<QString, QString> values;
    for (QStringView line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // A line without "=" is skipped rather than failing the whole record.
        if (equals < 0)
            continue;
        // Splits at the first "=", so a value may contain further ones: "signal=a=b" gives "a=b".
        values.insert(line.left(equals).toString(), line.mid(equals + 1).toString());
    }

    const auto kind = fromRaw<Kind>(values.value(QStringLiteral("kind")));
    if (!kind)
        return std::nullopt;
    const auto at = NumberParsing::parseInteger(values.value(QStringLiteral("at")));
    if (!at)
        return std::nullopt;

    LastExit exit;
    exit.kind = *kind;
    exit.at = double(*at);
    exit.uptime = NumberParsing::parseDouble(values.value(QStringLiteral("uptime"))).value_or(0);
    if (const QString signal = values.value(QStringLiteral("signal")); !signal.isEmpty())
        exit.signal = signal;
    return exit;
}

LastExit::SettingsRow LastExit::settingsRow(const QTimeZone &timeZone, const QLocale &locale) const
{
    SettingsRow row;
    row.label = kind == Kind::Crash ? QStringLiteral("Last crash") : QStringLiteral("Last exit");
    // The cast drops any fraction of a second, which the minute-level format would not show.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(qint64(at), timeZone);
    row.value = locale.toString(when, QStringLiteral("d MMM yyyy, HH:mm"));
    // A signal takes precedence, even for a killed run; a crash without one shows the date alone.
    if (signal)
        row.value += QStringLiteral(" \u00B7 ") + *signal;
    else if (kind == Kind::Killed)
        row.value += QStringLiteral(" \u00B7 no crash report: ended by the system or by a person");
    return row;
}

} // namespace ferrick::core

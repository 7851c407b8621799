/*
 * Orders dotted version strings by comparing segments from left to right and stopping at the first
 * difference.
 */
#include "FerrickUpdate/engine/UpdateVersion.h"

#include <QStringList>

namespace ferrick::update::UpdateVersion {

namespace {

bool isNumber(const QString &segment)
{
    // An empty segment, as in the middle of "1..2", is no number and is compared as text.
    if (segment.isEmpty())
        return false;
    for (const QChar c : segment) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

int compareNumbers(QString a, QString b)
{
    // Digits only, so compare without converting (no overflow on long runs).
    while (a.size() > 1 && a.startsWith(QLatin1Char('0')))
        a.remove(0, 1);
    while (b.size() > 1 && b.startsWith(QLatin1Char('0')))
        b.remove(0, 1);
    // Without leading zeros the longer run of digits is the larger number: "10" beats "9" by
    // length, and "007" becomes "7".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

int compare(const QString &a, const QString &b)
{
    const QStringList left = a.trimmed().split(QLatin1Char('.'));
    const QStringList right = b.trimmed().split(QLatin1Char('.'));
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        // Padding makes "1.2" equal to "1.2.0" and less than "1.2.1".
        const QString l = i < left.size() ? left[i] : QStringLiteral("0");
        const QString r = i < right.size() ? right[i] : QStringLiteral("0");
        int order = 0;
        if (isNumber(l) && isNumber(r))
            order = compareNumbers(l, r);
        else
            order = l.compare(r);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

} // namespace ferrick::update::UpdateVersion

/*
 * Turns a layout into a short label: a fixed table answers by id, and other layouts fall back to
 * the first letters of their localized name.
 */
#include "FerrickKeyboard/LayoutGlanceFormatter.h"

#include <QHash>

namespace ferrick::keyboard::LayoutGlanceFormatter {

namespace {

const QHash<QString, QString> &knownLayouts()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("us"), QStringLiteral("EN")},
        {QStringLiteral("ru"), QStringLiteral("RU")},
    };
    return table;
}

bool isLetterOrMark(char32_t scalar)
{
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

} // namespace

QString pill(const platform::KeyboardLayout &layout)
{
    // Both iterators come from the same static table, so comparing them is valid.
    const auto known = knownLayouts().constFind(layout.id);
    if (known != knownLayouts().constEnd())
        return *known;
    QString kept;
    int count = 0;
    // Walks code points, not UTF-16 units, so a surrogate pair is never cut in half. "Deutsch"
    // gives "DE"; digits, spaces and brackets are skipped, and a combining mark counts as one of
    // the two.
    for (const char32_t scalar : layout.localizedName.toUcs4()) {
        if (!isLetterOrMark(scalar))
            continue;
        kept += QString::fromUcs4(&scalar, 1);
        if (++count == 2)
            break;
    }
    if (kept.isEmpty())
        return QStringLiteral("?");
    // QString::toUpper applies the full case mapping (ß gives SS) and is not locale-specific.
    return kept.toUpper();
}

} // namespace ferrick::keyboard::LayoutGlanceFormatter

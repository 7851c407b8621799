/*
 * Reduces raw recogniser text to a single line of words, or to none when nothing usable is left.
 */
#include "FerrickSTT/TranscriptCleaner.h"

#include <QRegularExpression>

namespace ferrick::stt::TranscriptCleaner {

std::optional<QString> clean(const QString &raw)
{
    static const QRegularExpression bracketed(QStringLiteral("\\[[^\\]]*\\]"));
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);

    QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (text.startsWith(u'(') && text.endsWith(u')'))
        return std::nullopt;
    // A space, not nothing, keeps the neighbours apart: "a[x]b" becomes "a b". Doubled spaces
    // shrink in the next step.
    text.replace(bracketed, QStringLiteral(" "));
    text.replace(whiteSpace, QStringLiteral(" "));
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace ferrick::stt::TranscriptCleaner

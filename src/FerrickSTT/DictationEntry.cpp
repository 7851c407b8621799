/*
 * Derives a dictation's list line and its JSON object from the stored fields, computing both anew
 * at each call.
 */
#include "FerrickSTT/DictationEntry.h"

#include "FerrickSTT/DictationReplacement.h"

#include <QRegularExpression>

namespace ferrick::stt {

QString DictationEntry::displayLine() const
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\n\\x{000B}\\x{000C}\\r\\x{0085}\\x{2028}\\x{2029}]"));
    for (const QString &line : text.split(lineBreak)) {
        // A text such as "\n\nHi" splits into "", "" and "Hi", so leading breaks are passed over.
        if (!line.isEmpty())
            return line;
    }
    return text;
}

QJsonObject DictationEntry::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), uuidString(id)},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("createdAt"), createdAt}};
}

} // namespace ferrick::stt

/*
 * Builds the status item's look, with a recording taking precedence over limits and meeting, and
 * derives the short title from the stored texts.
 */
#include "FerrickSTT/StatusItemPresentation.h"

namespace ferrick::stt {

StatusItemPresentation StatusItemPresentation::make(bool isRecording, std::optional<QString> limitsText,
                                                    std::optional<QString> meetingDescription)
{
    if (isRecording)
        return {SystemSymbol{QStringLiteral("record.circle.fill")}, QStringLiteral("Ondrel \u2014 recording"), true,
                std::nullopt, std::nullopt};
    QString description = QStringLiteral("Ondrel");
    // Copies the meeting text before the return below moves it away.
    if (meetingDescription)
        description += QStringLiteral(" \u2014 ") + *meetingDescription;
    return {ProductSeal{}, description, false, std::move(limitsText), std::move(meetingDescription)};
}

std::optional<QString> StatusItemPresentation::titleText() const
{
    if (!meetingDescription)
        return limitsText;
    const QString dot(QChar(0x25CF));
    if (!limitsText)
        return dot;
    // Limits of "75%" during a meeting give "● 75%".
    return dot + QLatin1Char(' ') + *limitsText;
}

} // namespace ferrick::stt

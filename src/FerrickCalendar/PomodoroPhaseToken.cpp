/*
 * Converts a phase token to text and back, so that it can travel with a notification and be
 * compared after a press; a malformed part yields no token at all.
 */
#include "FerrickCalendar/PomodoroPhaseToken.h"

#include "FerrickCore/NumberParsing.h"

#include <QRegularExpression>

namespace ferrick::calendar {

QString PomodoroPhaseToken::encoded() const
{
    return m_launch.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char(':') + QString::number(m_sequence);
}

std::optional<PomodoroPhaseToken> PomodoroPhaseToken::fromEncoded(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char(':'));
    if (pieces.size() != 2)
        return std::nullopt;
    // Checked before QUuid reads the text, because fromString accepts other spellings too, such as
    // one in braces. The \z anchor, unlike $, also refuses a trailing line break.
    static const QRegularExpression uuidForm(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!uuidForm.match(pieces[0]).hasMatch())
        return std::nullopt;
    const QUuid launch = QUuid::fromString(pieces[0]);
    const std::optional<qint64> sequence = core::NumberParsing::parseInteger(pieces[1]);
    if (launch.isNull() && pieces[0] != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    if (!sequence || *sequence < 0)
        return std::nullopt;
    return PomodoroPhaseToken(launch, *sequence);
}

} // namespace ferrick::calendar

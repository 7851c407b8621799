#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace ferrick::calendar {

/// The identity of one phase of the focus timer: the run it belongs to (a
/// random id drawn once per controller) and the phase's number within it.
/// Phase-end notifications carry it as text, so a press on an old
/// notification can be told from one on the phase that runs now.
class PomodoroPhaseToken
{
public:
    PomodoroPhaseToken(QUuid launch, qint64 sequence)
        : m_launch(launch)
        , m_sequence(sequence)
    {
    }

    /// Parses encoded(): exactly one colon, a UUID in the 8-4-4-4-12 form
    /// (either case) before it, a non-negative base-10 integer after it.
    static std::optional<PomodoroPhaseToken> fromEncoded(const QString &text);

    const QUuid &launch() const { return m_launch; }
    qint64 sequence() const { return m_sequence; }
    /// "<UUID in upper case>:<sequence>".
    QString encoded() const;
    /// The token of the next phase of the same run.
    PomodoroPhaseToken next() const { return {m_launch, m_sequence + 1}; }

    friend bool operator==(const PomodoroPhaseToken &, const PomodoroPhaseToken &) = default;

private:
    QUuid m_launch;
    qint64 m_sequence = 0;
};

} // namespace ferrick::calendar

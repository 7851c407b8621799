/*
 * Turns the controller's values into the texts shown to the user, without any state of its own. In
 * stateLine() a running session takes precedence and the last stop reason is looked at only when
 * the session is off, so a refusal recorded while a session goes on does not show there.
 */
#include "FerrickAwake/KeepAwakePresentation.h"

#include <cmath>

namespace ferrick::awake::KeepAwakePresentation {

QString remaining(double seconds)
{
    // Written as a negated comparison so that NaN also ends here and never reaches the integer
    // conversion below.
    if (!(seconds >= 60))
        return QStringLiteral("less than a minute");
    // Rounding up comes before the split into hours: 61 s gives "2 min", 3541 s becomes 60 minutes
    // and reads "1 h", and 5400 s gives "1 h 30 min".
    const auto minutes = static_cast<long long>(std::ceil(seconds / 60));
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" min");
    const long long hours = minutes / 60;
    const long long rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + QStringLiteral(" h");
    return QString::number(hours) + QStringLiteral(" h ") + QString::number(rest) + QStringLiteral(" min");
}

QString stateLine(const KeepAwakeSession &session, bool isHolding, const std::optional<KeepAwakeStopReason> &lastStop,
                  std::optional<double> secondsRemaining)
{
    switch (session.kind) {
    case KeepAwakeSession::Kind::Until:
        // A missing value counts as 0 and reads "less than a minute".
        return QStringLiteral("On \u2014 ") + remaining(secondsRemaining.value_or(0)) + QStringLiteral(" left");
    case KeepAwakeSession::Kind::Indefinitely:
        return QStringLiteral("On until you turn it off");
    case KeepAwakeSession::Kind::WhileAgentsWork:
        return isHolding ? QStringLiteral("On \u2014 Codex or Claude is working")
                         : QStringLiteral("Waiting for Codex or Claude to work");
    case KeepAwakeSession::Kind::Off:
        break;
    }
    if (!lastStop)
        return QStringLiteral("Off");
    switch (lastStop->kind) {
    case KeepAwakeStopReason::Kind::BatteryLow:
        // This is the percentage recorded when the session was stopped or turned down, not the
        // present level.
        return QStringLiteral("Off \u2014 battery was at ") + QString::number(lastStop->percent) + QLatin1Char('%');
    case KeepAwakeStopReason::Kind::UserTurnedOff:
        return QStringLiteral("Off");
    case KeepAwakeStopReason::Kind::TimerEnded:
        return QStringLiteral("Off \u2014 the timer ended");
    case KeepAwakeStopReason::Kind::SystemRefused:
        return QStringLiteral("Off \u2014 the system did not allow it");
    }
    // Reached only for a value outside the enum. Without a default case, a compiler can warn when
    // a new kind is not handled.
    return QStringLiteral("Off");
}

std::optional<QString> closedLid(const ClosedLidOutcome &outcome)
{
    switch (outcome.kind) {
    case ClosedLidOutcome::Kind::NotApplicable:
        return std::nullopt;
    case ClosedLidOutcome::Kind::StaysAwake:
        return QStringLiteral("Closed lid: this computer can stay awake with the lid shut.");
    case ClosedLidOutcome::Kind::MaySleep:
        break;
    }
    // Compares the whole list, so this advice appears only when power is the single thing missing.
    // With both missing, the general text at the end is used.
    if (outcome.missing == std::vector{ClosedLidMissing::Power})
        return QStringLiteral("Closed lid: plug in power \u2014 without it the system may sleep this computer when "
                              "the lid shuts.");
    if (outcome.missing == std::vector{ClosedLidMissing::ExternalDisplay})
        return QStringLiteral("Closed lid: connect an external display \u2014 without one the system may sleep this "
                              "computer when the lid shuts.");
    return QStringLiteral("Closed lid: the system may sleep this computer when the lid shuts.");
}

} // namespace ferrick::awake::KeepAwakePresentation

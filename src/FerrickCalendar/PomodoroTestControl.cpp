/*
 * Translates the string map of a test-control message into a typed command, or into nothing when
 * it is not well formed. Parsing has no side effects; carrying the command out is left to the
 * caller. Commands with a payload are tried first, then the others are looked up by exact,
 * case-sensitive name.
 */
#include "FerrickCalendar/PomodoroTestControl.h"

#include "FerrickCore/NumberParsing.h"

#include <algorithm>

namespace ferrick::calendar::PomodoroTestControl {

namespace {
// A missing or malformed number gives nothing, while a readable one outside the range moves to the
// nearest limit: "1" becomes 2 and "90" becomes 30.
std::optional<qint64> seconds(const QMap<QString, QString> &userInfo, const QString &key)
{
    const auto it = userInfo.find(key);
    if (it == userInfo.end())
        return std::nullopt;
    const std::optional<qint64> value = core::NumberParsing::parseInteger(*it);
    if (!value)
        return std::nullopt;
    return std::clamp(*value, minimumSeconds, maximumSeconds);
}
} // namespace

std::optional<Command> parse(const QMap<QString, QString> &userInfo)
{
    const auto cmd = userInfo.find(QStringLiteral("cmd"));
    if (cmd == userInfo.end())
        return std::nullopt;
    if (*cmd == QStringLiteral("startSession")) {
        const auto work = seconds(userInfo, QStringLiteral("workSeconds"));
        const auto rest = seconds(userInfo, QStringLiteral("restSeconds"));
        // One usable duration is not enough; there is no default for the other.
        if (!work || !rest)
            return std::nullopt;
        return StartSession{*work, *rest};
    }
    if (*cmd == QStringLiteral("suppressNotification")) {
        const QString value = userInfo.value(QStringLiteral("value"));
        if (value == QStringLiteral("true"))
            return SuppressNotification{true};
        if (value == QStringLiteral("false"))
            return SuppressNotification{false};
        return std::nullopt;
    }
    // Built once, on the first call that gets this far. A new command without a payload needs an
    // entry here as well as its enumerator.
    static const QMap<QString, Simple> simple{
        {QStringLiteral("status"), Simple::status},
        {QStringLiteral("enable"), Simple::enable},
        {QStringLiteral("disable"), Simple::disable},
        {QStringLiteral("delivered"), Simple::delivered},
        {QStringLiteral("skipDelivered"), Simple::skipDelivered},
        {QStringLiteral("clearDelivered"), Simple::clearDelivered},
        {QStringLiteral("reset"), Simple::reset},
    };
    const auto found = simple.find(*cmd);
    if (found == simple.end())
        return std::nullopt;
    return *found;
}

} // namespace ferrick::calendar::PomodoroTestControl

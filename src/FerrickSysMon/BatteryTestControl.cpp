/*
 * Turns the string map received with a battery test command into a typed Command, or into none
 * when the map does not match the small vocabulary.
 */
#include "FerrickSysMon/BatteryTestControl.h"

namespace ferrick::sysmon::BatteryTestControl {

std::optional<Command> parse(const std::optional<QMap<QString, QString>> &userInfo)
{
    if (!userInfo || userInfo->isEmpty())
        return std::nullopt;
    const QString command = userInfo->value(QStringLiteral("cmd"));
    // Tested before the value check, so a probe needs no value and an extra one is ignored.
    if (command == QStringLiteral("probe"))
        return Command{Command::Kind::Probe, false};
    if (command != QStringLiteral("suppressRead") || !userInfo->contains(QStringLiteral("value")))
        return std::nullopt;
    const QString value = userInfo->value(QStringLiteral("value"));
    if (value == QStringLiteral("true"))
        return Command{Command::Kind::SuppressRead, true};
    if (value == QStringLiteral("false"))
        return Command{Command::Kind::SuppressRead, false};
    return std::nullopt;
}

} // namespace ferrick::sysmon::BatteryTestControl

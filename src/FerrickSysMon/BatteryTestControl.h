#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace ferrick::sysmon {

/// The battery footer's test-control vocabulary: the arming key, the channel's
/// feature name (its command "app.ferrick.test.battery.command" and snapshot
/// "ferrick-test-battery.json" in the temporary folder) and the command parser.
namespace BatteryTestControl {

inline const QString defaultsKey = QStringLiteral("FKTestBatteryControl");
inline const QString feature = QStringLiteral("battery");
inline const QString commandNotification = QStringLiteral("app.ferrick.test.battery.command");

struct Command {
    enum class Kind { SuppressRead, Probe };
    Kind kind = Kind::Probe;
    /// For SuppressRead: whether reading is switched off.
    bool suppress = false;

    bool operator==(const Command &) const = default;
};

/// "cmd" "probe" gives Probe; "cmd" "suppressRead" with "value" exactly "true"
/// or "false" gives SuppressRead; anything else (or no user info) gives none.
std::optional<Command> parse(const std::optional<QMap<QString, QString>> &userInfo);

} // namespace BatteryTestControl

} // namespace ferrick::sysmon

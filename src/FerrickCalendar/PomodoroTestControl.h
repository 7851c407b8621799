#pragma once

#include <QMap>
#include <QString>

#include <optional>
#include <variant>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::calendar {

/// The focus timer's test-control vocabulary: the arming key, the names and
/// the command grammar. Pure.
namespace PomodoroTestControl {

inline const QString defaultsKey = QStringLiteral("FKTestPomodoroControl");
/// The channel's feature name: "app.ferrick.test.pomodoro.command",
/// "<temp>/ferrick-test-pomodoro.json".
inline const QString feature = QStringLiteral("pomodoro");
/// Test durations are clamped to this range, in seconds.
constexpr qint64 minimumSeconds = 2;
constexpr qint64 maximumSeconds = 30;
/// A forgotten suppression ends this long after it was last switched on.
constexpr double suppressionFailsafeSeconds = 300;

struct StartSession {
    qint64 workSeconds = 0;
    qint64 restSeconds = 0;
    friend bool operator==(const StartSession &, const StartSession &) = default;
};
struct SuppressNotification {
    bool value = false;
    friend bool operator==(const SuppressNotification &, const SuppressNotification &) = default;
};
/// The commands without a payload.
enum class Simple { status, enable, disable, delivered, skipDelivered, clearDelivered, reset };
using Command = std::variant<StartSession, SuppressNotification, Simple>;

/// The command a notification's user info names: "cmd" with its keys
/// ("startSession": "workSeconds" and "restSeconds", decimal integers clamped
/// to 2 … 30; "suppressNotification": "value" exactly "true" or "false").
/// Nothing for a missing or unknown "cmd" or a missing or malformed key.
std::optional<Command> parse(const QMap<QString, QString> &userInfo);

} // namespace PomodoroTestControl

} // namespace ferrick::calendar

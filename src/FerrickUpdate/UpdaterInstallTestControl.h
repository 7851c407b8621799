#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::update {

/// The arming rules and constants of the updater's test-control channel, which
/// replaces the production updater for one run of a test build.
namespace UpdaterInstallTestControl {

inline const QString defaultsKey = QStringLiteral("FKTestUpdaterControl");
inline const QString feedDefaultsKey = QStringLiteral("FKTestUpdaterFeedURL");
inline const QString shippingFeedKey = QStringLiteral("FKTestUpdaterUseShippingFeed");
inline const QString armedAtKey = QStringLiteral("FKTestUpdaterArmedAt");
inline constexpr double maxArmedAge = 1800;
inline const QString feature = QStringLiteral("updater");
inline const QString commandNotification = QStringLiteral("app.ferrick.test.updater.command");

struct Armed {
    QUrl feedURL;
    friend bool operator==(const Armed &, const Armed &) = default;
};
struct Disarmed {
    friend bool operator==(const Disarmed &, const Disarmed &) = default;
};
struct ArmedWithShippingFeed {
    friend bool operator==(const ArmedWithShippingFeed &, const ArmedWithShippingFeed &) = default;
};
struct Stale {
    friend bool operator==(const Stale &, const Stale &) = default;
};
using ArmingState = std::variant<Armed, Disarmed, ArmedWithShippingFeed, Stale>;

enum class Command { Check };

/// The steps a snapshot reports, in order.
enum class State { Armed, Checking, Found, Downloading, Extracting, Installing, ReadyToRelaunch, NoUpdate, Error };
QString rawValue(State state);

/// Disarmed without the control key; stale when the arming time is not
/// positive, in the future or older than 1800 s, when the shipping feed is
/// asked for together with any stored feed value, or when the feed is missing
/// or not acceptable; otherwise armed with the feed (or the shipping feed).
ArmingState armingState(const platform::DefaultsStore &defaults, double now);

/// The URL when the text parses with scheme http or https (any case), no user
/// or password, and host 127.0.0.1 or localhost (any case); port and path free.
std::optional<QUrl> acceptableFeedURL(const QString &text);
std::optional<QUrl> feedOverride(const platform::DefaultsStore &defaults);

/// Removes the four keys.
void disarm(platform::DefaultsStore &defaults);

/// `Check` when "cmd" is "check"; nothing otherwise.
std::optional<Command> parse(const std::optional<QMap<QString, QString>> &userInfo);

/// The snapshot: {"detail","foundVersion","state","timestamp"}, keys sorted, UTF-8.
QByteArray outcomeJSON(State state, const QString &detail, const QString &foundVersion, double timestamp);

} // namespace UpdaterInstallTestControl

} // namespace ferrick::update

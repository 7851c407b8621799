/*
 * Reads the stored control values and turns them into one arming state, and converts commands and
 * states to and from their external text form. The control flag is looked at first, then the
 * arming time, then the choice of feed, and the first failing step decides the result. A custom
 * feed passes through acceptableFeedURL, which limits it to this computer.
 */
#include "FerrickUpdate/UpdaterInstallTestControl.h"

#include "Platform/DefaultsStore.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ferrick::update::UpdaterInstallTestControl {

QString rawValue(State state)
{
    switch (state) {
    case State::Armed: return QStringLiteral("armed");
    case State::Checking: return QStringLiteral("checking");
    case State::Found: return QStringLiteral("found");
    case State::Downloading: return QStringLiteral("downloading");
    case State::Extracting: return QStringLiteral("extracting");
    case State::Installing: return QStringLiteral("installing");
    case State::ReadyToRelaunch: return QStringLiteral("readyToRelaunch");
    case State::NoUpdate: return QStringLiteral("noUpdate");
    case State::Error: return QStringLiteral("error");
    }
    return QStringLiteral("error");
}

std::optional<QUrl> acceptableFeedURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    // The whole host must match, so "localhost.example.com" is refused.
    if (host != QStringLiteral("127.0.0.1") && host != QStringLiteral("localhost"))
        return std::nullopt;
    return url;
}

std::optional<QUrl> feedOverride(const platform::DefaultsStore &defaults)
{
    const std::optional<QString> text = defaults.stringValue(feedDefaultsKey);
    // A missing value and an unacceptable one both give nothing; armingState treats the two alike.
    return text ? acceptableFeedURL(*text) : std::nullopt;
}

ArmingState armingState(const platform::DefaultsStore &defaults, double now)
{
    if (!defaults.boolValue(defaultsKey).value_or(false))
        return Disarmed{};
    const double armedAt = defaults.doubleValue(armedAtKey).value_or(0);
    // Written as a negated comparison so that a NaN arming time is stale too. With now at 10000, a
    // time of 8200 is exactly 1800 s old and still counts, while 8199 is stale.
    if (!(armedAt > 0) || now - armedAt < 0 || now - armedAt > maxArmedAge)
        return Stale{};
    // Tests whether a feed value exists, not whether it is acceptable: even an unusable one
    // contradicts the request for the shipping feed.
    if (defaults.boolValue(shippingFeedKey).value_or(false))
        return defaults.contains(feedDefaultsKey) ? ArmingState(Stale{}) : ArmingState(ArmedWithShippingFeed{});
    if (const std::optional<QUrl> url = feedOverride(defaults))
        return Armed{*url};
    return Stale{};
}

void disarm(platform::DefaultsStore &defaults)
{
    // Without the control flag the next armingState call gives Disarmed, and no old feed or time
    // is left to combine with a later arming.
    for (const QString &key : {defaultsKey, feedDefaultsKey, shippingFeedKey, armedAtKey})
        defaults.removeValue(key);
}

std::optional<Command> parse(const std::optional<QMap<QString, QString>> &userInfo)
{
    if (userInfo && userInfo->value(QStringLiteral("cmd")) == QStringLiteral("check"))
        return Command::Check;
    return std::nullopt;
}

QByteArray outcomeJSON(State state, const QString &detail, const QString &foundVersion, double timestamp)
{
    // All four keys are written even when the detail or version is empty, so a reader can count on
    // them.
    const QJsonObject object{{QStringLiteral("timestamp"), timestamp},
                             {QStringLiteral("state"), rawValue(state)},
                             {QStringLiteral("detail"), detail},
                             {QStringLiteral("foundVersion"), foundVersion}};
    // QJsonObject keeps its keys sorted.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace ferrick::update::UpdaterInstallTestControl

#pragma once

#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace ferrick::platform {
class DefaultsStore;
class UserNotificationCenter;
} // namespace ferrick::platform

namespace ferrick::limits {

/// Which thresholds each usage window has already been reported at. A
/// threshold is reported once when a window reaches it and again only after
/// the window fell below it. Main thread.
class LimitsThresholdAlertPolicy
{
public:
    static inline const std::vector<int> thresholds{80, 100};

    /// The thresholds newly reached on `channel`, ascending; remembers them
    /// and re-arms those `percent` is below (a NaN re-arms all).
    std::vector<int> crossings(const QString &channel, double percent);

private:
    QMap<QString, QSet<int>> m_crossedByChannel;
};

enum class NotificationAuthorizationState { notDetermined, authorized, denied };

/// Asks whether Ondrel may show notifications. Completions run later on the main thread.
class LimitsNotificationAuthorizing
{
public:
    virtual ~LimitsNotificationAuthorizing() = default;
    virtual void authorizationStatus(std::function<void(NotificationAuthorizationState)> completion) = 0;
    virtual void requestAuthorization(std::function<void(bool granted)> completion) = 0;
};

/// Posts one threshold notification.
class LimitsNotificationSending
{
public:
    virtual ~LimitsNotificationSending() = default;
    virtual void send(const QString &title, const QString &body) = 0;
};

/// The authoriser over the process's notification centre: on this desktop
/// notifications are allowed whenever a notification service answers.
class CenterLimitsNotificationAuthorizer final : public LimitsNotificationAuthorizing
{
public:
    explicit CenterLimitsNotificationAuthorizer(platform::UserNotificationCenter &center);
    void authorizationStatus(std::function<void(NotificationAuthorizationState)> completion) override;
    void requestAuthorization(std::function<void(bool granted)> completion) override;

private:
    platform::UserNotificationCenter &m_center;
};

/// Posts through the process's notification centre: silent, without buttons,
/// each under an identifier of its own ("app.ferrick.limits.<UUID>") so none
/// replaces another.
class CenterLimitsNotificationSender final : public LimitsNotificationSending
{
public:
    static inline const QString identifierPrefix = QStringLiteral("app.ferrick.limits.");

    explicit CenterLimitsNotificationSender(platform::UserNotificationCenter &center);
    void send(const QString &title, const QString &body) override;

private:
    platform::UserNotificationCenter &m_center;
};

/// Sends nothing (no notification centre this run).
class NullLimitsNotificationSender final : public LimitsNotificationSending
{
public:
    void send(const QString &, const QString &) override {}
};

/// The stored switch of the threshold notifications; it is stored on only
/// after the system allowed notifications.
namespace ThresholdNotificationsPreference {

inline const QString key = QStringLiteral("ferrick.limits.thresholdNotificationsEnabled");

/// (enabled, deniedBySystem), on the main thread.
using Completion = std::function<void(bool enabled, bool deniedBySystem)>;

/// Off: stores false and completes (false, false) at once without asking.
/// On: asks first, stores the answer, completes (granted, !granted).
void setEnabled(bool enabled, LimitsNotificationAuthorizing &authorizer, platform::DefaultsStore &defaults,
                Completion completion);
/// Stored off: (false, false) without asking. Stored on: a denied status
/// stores false and gives (false, true); otherwise (true, false).
void refresh(LimitsNotificationAuthorizing &authorizer, platform::DefaultsStore &defaults, Completion completion);

} // namespace ThresholdNotificationsPreference

} // namespace ferrick::limits

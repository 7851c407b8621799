#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace ferrick::platform {

/// Whether Ondrel may show notifications to the person.
enum class NotificationAuthorization {
    notDetermined,
    authorized,
    /// Refused: the desktop's switch for Ondrel is off.
    denied,
    /// No notification service answers: nothing can show, though nobody refused.
    unavailable,
};

/// A button a notification of some category offers.
struct UserNotificationAction {
    QString identifier;
    QString title;
    friend bool operator==(const UserNotificationAction &, const UserNotificationAction &) = default;
};

/// A kind of notification: the actions its notifications offer and whether a
/// dismissal by the person is reported back.
struct UserNotificationCategory {
    QString identifier;
    QList<UserNotificationAction> actions;
    /// A notification the person closes reaches the delegate with
    /// UserNotificationResponse::dismissActionIdentifier.
    bool reportsDismissal = false;
    friend bool operator==(const UserNotificationCategory &, const UserNotificationCategory &) = default;
};

/// The sound a notification asks the notification server for.
struct UserNotificationSound {
    enum class Kind {
        none,     ///< silent, even where the server would play its own sound
        standard, ///< the desktop's sound for a new message
        named,    ///< a sound of the desktop's sound theme, by name
    };
    Kind kind = Kind::none;
    QString name;

    static UserNotificationSound none() { return {}; }
    static UserNotificationSound standard() { return {Kind::standard, {}}; }
    static UserNotificationSound named(const QString &soundName) { return {Kind::named, soundName}; }
    friend bool operator==(const UserNotificationSound &, const UserNotificationSound &) = default;
};

/// What a notification shows and carries.
struct UserNotificationContent {
    QString title;
    QString body;
    QString categoryIdentifier;
    /// Kept in the process with the notification (never sent to the server).
    QMap<QString, QString> userInfo;
    UserNotificationSound sound;
    /// Whether a click on the notification itself is offered and reported
    /// (UserNotificationResponse::defaultActionIdentifier); a notice that
    /// leads nowhere offers none.
    bool reportsClick = true;
    friend bool operator==(const UserNotificationContent &, const UserNotificationContent &) = default;
};

/// A notification to show at once. A request with the identifier of a
/// notification still shown replaces it.
struct UserNotificationRequest {
    QString identifier;
    UserNotificationContent content;
    friend bool operator==(const UserNotificationRequest &, const UserNotificationRequest &) = default;
};

/// The person's answer to a notification Ondrel posted.
struct UserNotificationResponse {
    /// A click on the notification itself.
    static const QString defaultActionIdentifier;
    /// The person closed it (only for categories that report dismissal).
    static const QString dismissActionIdentifier;

    UserNotificationRequest notification;
    QString actionIdentifier;
};

/// Receives the answers. A feature that installs its own delegate keeps the one
/// it found (delegate()) and hands it every answer that is not its own, so
/// several features share the one delegate slot.
class UserNotificationCenterDelegate
{
public:
    virtual ~UserNotificationCenterDelegate() = default;
    /// Main thread.
    virtual void didReceive(const UserNotificationResponse &response) = 0;
};

/// The process-wide notification centre every feature that notifies shares.
/// Call it on the main thread; every completion runs later on the main thread,
/// never before the call that asked for it has returned.
class UserNotificationCenter
{
public:
    using AuthorizationCompletion = std::function<void(NotificationAuthorization)>;
    using GrantCompletion = std::function<void(bool granted)>;
    using CategoriesCompletion = std::function<void(QList<UserNotificationCategory>)>;
    using DeliveredCompletion = std::function<void(QList<UserNotificationRequest>)>;

    virtual ~UserNotificationCenter() = default;

    virtual void authorization(AuthorizationCompletion completion) = 0;
    virtual void requestAuthorization(GrantCompletion completion) = 0;
    /// Whether shown notifications can carry action buttons (the server says
    /// "actions"); false when no server answers.
    virtual void supportsActions(std::function<void(bool)> completion) = 0;

    /// The registered categories, in registration order.
    virtual void categories(CategoriesCompletion completion) = 0;
    /// Replaces every registered category (a feature reads the set, changes
    /// its own and writes the set back).
    virtual void setCategories(QList<UserNotificationCategory> categories) = 0;

    /// Shows the notification at once. A request without identifier is refused
    /// (logged); errors of the server are logged, not reported.
    virtual void add(const UserNotificationRequest &request) = 0;
    /// The notifications Ondrel posted that are still shown, oldest first.
    virtual void deliveredNotifications(DeliveredCompletion completion) = 0;
    /// Takes the notifications with these identifiers off the screen.
    virtual void removeDeliveredNotifications(const QStringList &identifiers) = 0;

    /// The installed delegate, if it still exists.
    virtual std::shared_ptr<UserNotificationCenterDelegate> delegate() const = 0;
    /// Installs `delegate`; the centre does not own it.
    virtual void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) = 0;
};

} // namespace ferrick::platform

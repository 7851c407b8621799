#pragma once

#include "Platform/ApplicationNotificationSwitch.h"
#include "Platform/MainQueue.h"
#include "Platform/NotificationServer.h"
#include "Platform/UserNotificationCenter.h"

#include <memory>
#include <vector>

namespace ferrick::platform {

/// The notification centre in front of a desktop notification server. The
/// server only shows notifications; everything else is kept here: the
/// categories, which of Ondrel's notifications are shown (the delivered list)
/// and the mapping between Ondrel's identifiers and the server's ids.
///
/// - add() sends Notify with the category's actions as key/label pairs (plus
///   the "default" key, so a click on the notification is reported), the
///   sound as "sound-name" or "suppress-sound" and "desktop-entry". A request
///   whose identifier is shown replaces that notification (replaces_id).
/// - The server's ActionInvoked and NotificationClosed count only when sent
///   by the connection that currently owns the server's name, for an id that
///   connection gave to Ondrel and has not reported closed, and (actions) for
///   a key that notification offered. Everything else is ignored: any
///   program on the session bus can send those signals.
/// - When the name's owner changes, the notifications of the old owner are
///   gone and leave the delivered list.
/// - Authorised while a server answers GetServerInformation and the desktop's
///   switch for Ondrel (when one is given) is on; denied otherwise. Both are
///   asked afresh each time.
class NotificationServerCenter : public UserNotificationCenter
{
public:
    /// How Ondrel introduces itself to the server.
    struct Identity {
        QString applicationName = QStringLiteral("Ondrel");
        /// The desktop entry's name without ".desktop"; no hint when empty.
        QString desktopEntry;
    };
    /// The sound name asked for UserNotificationSound::standard().
    static const QString standardSoundName;

    NotificationServerCenter(std::unique_ptr<NotificationServer> server, MainQueue &queue, Identity identity);
    ~NotificationServerCenter() override;
    NotificationServerCenter(const NotificationServerCenter &) = delete;
    NotificationServerCenter &operator=(const NotificationServerCenter &) = delete;

    void authorization(AuthorizationCompletion completion) override;
    void requestAuthorization(GrantCompletion completion) override;
    void supportsActions(std::function<void(bool)> completion) override;
    void categories(CategoriesCompletion completion) override;
    void setCategories(QList<UserNotificationCategory> categories) override;
    void add(const UserNotificationRequest &request) override;
    void deliveredNotifications(DeliveredCompletion completion) override;
    void removeDeliveredNotifications(const QStringList &identifiers) override;
    std::shared_ptr<UserNotificationCenterDelegate> delegate() const override { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) override
    {
        m_delegate = std::move(delegate);
    }

    /// The desktop's per-application switch that authorisation also asks; none
    /// by default (then a server that answers is enough).
    void setApplicationSwitch(std::shared_ptr<ApplicationNotificationSwitch> applicationSwitch)
    {
        m_applicationSwitch = std::move(applicationSwitch);
    }

    /// The server's name for the shown notification `identifier`: the
    /// connection that shows it and the id it gave.
    std::optional<NotificationServerReply> serverNotification(const QString &identifier) const;

    /// The arguments add() sends for `request` while `categories` are registered.
    static NotificationServerRequest serverRequest(const UserNotificationRequest &request,
                                                   const QList<UserNotificationCategory> &categories,
                                                   const Identity &identity);

protected:
    MainQueue &queue() { return m_queue; }
    NotificationServer &serverConnection() { return *m_server; }
    /// Runs `task` later on the main thread unless the centre is gone by then.
    void later(std::function<void()> task);

private:
    struct Entry {
        quint64 serial = 0;
        UserNotificationRequest request;
        /// The keys it offered ("default" and its category's actions).
        QStringList actionKeys;
        bool reportsDismissal = false;
        bool acknowledged = false; ///< the server gave it an id
        bool withdrawn = false;    ///< removed or replaced before the server answered
        QString owner;
        quint32 serverId = 0;
    };

    /// Later on the main thread: unavailable when no server answers, denied
    /// when the desktop's switch for Ondrel is off, else authorized.
    void state(AuthorizationCompletion completion);
    void notified(quint64 serial, const std::optional<NotificationServerReply> &reply, const QString &replacedOwner,
                  quint32 replacedId);
    /// Takes the entries of `identifiers` out: posts the server has not
    /// answered are marked withdrawn, shown ones leave the list and are returned.
    std::vector<Entry> withdraw(const QStringList &identifiers);
    void ownerChanged(const QString &owner);
    void actionInvoked(const QString &sender, quint32 id, const QString &key);
    void closed(const QString &sender, quint32 id, quint32 reason);
    /// The shown notification the current owner gave `id`, if `sender` is that owner.
    std::vector<Entry>::iterator shownBy(const QString &sender, quint32 id);
    void respond(const UserNotificationRequest &notification, const QString &actionIdentifier);

    std::unique_ptr<NotificationServer> m_server;
    MainQueue &m_queue;
    Identity m_identity;
    QList<UserNotificationCategory> m_categories;
    std::vector<Entry> m_entries; // in posting order
    quint64 m_nextSerial = 1;
    QString m_owner;
    std::weak_ptr<UserNotificationCenterDelegate> m_delegate;
    std::shared_ptr<ApplicationNotificationSwitch> m_applicationSwitch;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ferrick::platform

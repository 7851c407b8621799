#pragma once

#include "Platform/NotificationServer.h"

#include <QDBusConnection>

#include <memory>

namespace ferrick::platform {

/// The desktop notification server over D-Bus: "org.freedesktop.Notifications"
/// at "/org/freedesktop/Notifications". Every call is asynchronous. Signals
/// are received from every connection of the bus together with their
/// sender's unique name; the owner of the name is followed through
/// NameOwnerChanged (after one GetNameOwner), so the centre can tell the
/// server's signals from anyone else's.
///
/// When the bus cannot be reached, construction logs it once, calls fail and
/// no server is ever seen.
class DBusNotificationServer final : public NotificationServer
{
public:
    static const QString serviceName;
    static const QString objectPath;
    static const QString interfaceName;

    /// Over the session bus (DBUS_SESSION_BUS_ADDRESS).
    DBusNotificationServer();
    /// Over `connection` (tests pass a connection to a private bus).
    explicit DBusNotificationServer(const QDBusConnection &connection);
    ~DBusNotificationServer() override;

    void setEvents(Events events) override;
    void notify(const NotificationServerRequest &request,
                std::function<void(std::optional<NotificationServerReply>)> reply) override;
    void closeNotification(const QString &owner, quint32 id) override;
    void serverInformation(std::function<void(bool answered)> answered) override;
    void capabilities(std::function<void(std::optional<QStringList>)> reply) override;

private:
    class Receiver;
    friend class Receiver;

    QDBusConnection m_connection;
    bool m_connected = false;
    Events m_events;
    std::unique_ptr<Receiver> m_receiver;
};

} // namespace ferrick::platform

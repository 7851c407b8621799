#pragma once

#include "Platform/DistributedNotificationCenter.h"

#include <QDBusConnection>

#include <memory>

namespace ferrick::platform {

/// Distributed notifications as one D-Bus signal on the session bus:
/// path "/app/ferrick/DistributedNotifications", interface
/// "app.ferrick.DistributedNotifications", member "Notification", arguments
/// (s name, a{ss} userInfo). A signal with only the name counts as one without
/// user info; any other argument list is reported to observeMalformed()
/// (when the first argument is a string naming the notification) and logged.
///
/// Signals are received from every peer of the bus: the session bus only admits
/// the user's own processes.
///
/// When the bus cannot be reached, construction logs the cause once, post()
/// logs and sends nothing, and observers are never called.
class DBusDistributedNotificationCenter final : public DistributedNotificationCenter
{
public:
    static const QString objectPath;
    static const QString interfaceName;
    static const QString memberName;

    /// Over the session bus (DBUS_SESSION_BUS_ADDRESS).
    DBusDistributedNotificationCenter();
    /// Over `connection` (tests pass a connection to a private bus).
    explicit DBusDistributedNotificationCenter(const QDBusConnection &connection);
    ~DBusDistributedNotificationCenter() override;

    /// Safe from any thread.
    void post(const QString &name, const NotificationUserInfo &userInfo = {}) override;

    /// Whether the bus was reachable when the centre was created.
    bool isConnected() const { return m_connected; }

private:
    class Receiver;
    friend class Receiver;

    QDBusConnection m_connection;
    bool m_connected = false;
    std::unique_ptr<Receiver> m_receiver;
};

} // namespace ferrick::platform

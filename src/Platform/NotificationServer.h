#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace ferrick::platform {

/// The arguments of one Notify call of the desktop notification protocol.
struct NotificationServerRequest {
    QString applicationName;
    quint32 replacesId = 0;
    QString applicationIcon;
    QString summary;
    QString body;
    /// Action keys and labels, alternating.
    QStringList actions;
    QVariantMap hints;
    /// -1: the server decides.
    qint32 expireTimeout = -1;
};

/// The server's answer to Notify: who answered and the id it gave.
struct NotificationServerReply {
    QString sender; ///< the answering connection's unique name
    quint32 id = 0;
};

/// The way to the desktop's notification server ("org.freedesktop.Notifications"):
/// asynchronous calls, and the server's signals with the unique name of the
/// connection that sent them. Everything runs on the main thread; nothing is
/// called back after the connection is destroyed.
class NotificationServer
{
public:
    /// Reasons of NotificationClosed.
    enum CloseReason : quint32 { expired = 1, dismissed = 2, closedByCall = 3, undefined = 4 };

    struct Events {
        /// The unique name now owning the server's name; empty when none does.
        std::function<void(const QString &owner)> ownerChanged;
        std::function<void(const QString &sender, quint32 id, const QString &actionKey)> actionInvoked;
        std::function<void(const QString &sender, quint32 id, quint32 reason)> closed;
    };

    virtual ~NotificationServer() = default;

    /// Where events go from now on; the connection reports the name's current
    /// owner through ownerChanged once it knows it.
    virtual void setEvents(Events events) = 0;
    /// Notify; `reply` gets nothing when the call failed.
    virtual void notify(const NotificationServerRequest &request,
                        std::function<void(std::optional<NotificationServerReply>)> reply) = 0;
    /// CloseNotification, sent to the connection `owner` that gave `id`.
    virtual void closeNotification(const QString &owner, quint32 id) = 0;
    /// GetServerInformation; `answered` is true when a server replied.
    virtual void serverInformation(std::function<void(bool answered)> answered) = 0;
    /// GetCapabilities; `reply` gets nothing when no server answered.
    virtual void capabilities(std::function<void(std::optional<QStringList>)> reply) = 0;
};

} // namespace ferrick::platform

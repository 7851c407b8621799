#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QMap>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace ferrick::platform {

/// The user info a distributed notification carries: every key and value a string.
using NotificationUserInfo = QMap<QString, QString>;

/// Notifications between the processes of the user's session: a name plus a
/// string-to-string user info, seen by every observer of that name in every
/// process, the posting process included.
///
/// Observing and delivery happen on the main thread: observe() must be called
/// there, handlers run there, and the centre must be destroyed there.
/// Subscriptions may outlive the centre (they then do nothing).
class DistributedNotificationCenter
{
public:
    using Handler = std::function<void(const NotificationUserInfo &userInfo)>;
    /// Receives a description of what was wrong with the payload.
    using MalformedHandler = std::function<void(const QString &reason)>;

    DistributedNotificationCenter();
    virtual ~DistributedNotificationCenter();
    DistributedNotificationCenter(const DistributedNotificationCenter &) = delete;
    DistributedNotificationCenter &operator=(const DistributedNotificationCenter &) = delete;

    /// Sends `name` with `userInfo` to the session. When the transport cannot be
    /// reached this logs and does nothing; it never throws.
    virtual void post(const QString &name, const NotificationUserInfo &userInfo = {}) = 0;

    /// Calls `handler` on the main thread for each notification named `name`
    /// whose payload is a string map (a notification without user info arrives
    /// as an empty map). Handlers of one name run in subscription order.
    [[nodiscard]] core::Subscription observe(const QString &name, Handler handler);

    /// Calls `handler` on the main thread for each notification named `name`
    /// whose payload is something other than a string map; such a notification
    /// never reaches the observe() handlers.
    [[nodiscard]] core::Subscription observeMalformed(const QString &name, MalformedHandler handler);

protected:
    /// For backends, on the main thread: hands a notification to its observers.
    void deliver(const QString &name, const NotificationUserInfo &userInfo);
    /// For backends, on the main thread: reports a notification whose payload
    /// is not a string map.
    void deliverMalformed(const QString &name, const QString &reason);

private:
    std::map<QString, std::unique_ptr<core::Signal<const NotificationUserInfo &>>> m_observers;
    std::map<QString, std::unique_ptr<core::Signal<const QString &>>> m_malformedObservers;
};

} // namespace ferrick::platform

/*
 * Talks to the desktop's notification server without blocking. The public methods build a call and
 * pass it to the nested receiver, which sends it and brings the reply back to the caller's
 * function; the same receiver turns the server's signals and changes of owner into the callbacks
 * in m_events. Notification ids travel together with the unique bus name of the server that gave
 * them, as an id means nothing to another server. Without a bus at construction, requests are
 * answered at once with a failure.
 */
#include "Platform/dbus/DBusNotificationServer.h"

#include "Platform/Logger.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QObject>

namespace ferrick::platform {

const QString DBusNotificationServer::serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString DBusNotificationServer::objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString DBusNotificationServer::interfaceName = QStringLiteral("org.freedesktop.Notifications");

namespace {

const Logger &logger()
{
    static const Logger log(QStringLiteral("app.ferrick"), QStringLiteral("platform.user-notifications.dbus"));
    return log;
}

} // namespace

// Lives on the main thread, so QtDBus delivers signals and replies there.
// Pending calls are its children: destroying it drops their answers.
class DBusNotificationServer::Receiver final : public QObject
{
    Q_OBJECT
public:
    explicit Receiver(DBusNotificationServer &server)
        : m_server(server)
    {
    }

    // Subscribes first and asks for the current owner last. In the opposite order, a server that
    // appeared between the answer and the subscription would be missed.
    void start()
    {
        auto *watcher = new QDBusServiceWatcher(serviceName, m_server.m_connection,
                                                QDBusServiceWatcher::WatchForOwnerChange, this);
        // The third argument is the new owner; it is empty when the service has left the bus.
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &, const QString &, const QString &owner) { setOwner(owner); });
        // The empty service name accepts these signals from any sender, which is why the handlers
        // pass the sender on.
        const auto connectSignal = [this](const QString &member, const char *slot) {
            if (!m_server.m_connection.connect(QString(), objectPath, interfaceName, member, this, slot))
                logger().error(QStringLiteral("cannot subscribe to %1: %2")
                                   .arg(member, m_server.m_connection.lastError().message()));
        };
        // The trailing QDBusMessage is not part of the signal: QtDBus fills it in, and it is the
        // only way for the slot to learn who sent it.
        connectSignal(QStringLiteral("ActionInvoked"), SLOT(handleActionInvoked(uint,QString,QDBusMessage)));
        connectSignal(QStringLiteral("NotificationClosed"), SLOT(handleClosed(uint,uint,QDBusMessage)));
        // Sent after the subscription, so a change after this answer arrives after it.
        const QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"))
            << serviceName;
        // The bus answers with an error when nobody owns the name. That becomes an empty owner,
        // which still counts as known.
        call(ask, [this](const QDBusMessage &reply) {
            setOwner(reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                         ? reply.arguments().first().toString()
                         : QString());
        });
    }

    // Mirrors the subscriptions in start(), so a signal added there needs its counterpart here.
    // The service watcher and pending calls are children and go with the receiver.
    void stop()
    {
        m_server.m_connection.disconnect(QString(), objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                                         SLOT(handleActionInvoked(uint,QString,QDBusMessage)));
        m_server.m_connection.disconnect(QString(), objectPath, interfaceName, QStringLiteral("NotificationClosed"),
                                         this, SLOT(handleClosed(uint,uint,QDBusMessage)));
    }

    /// Sends `message` and hands its reply (or error) to `done` on this thread.
    void call(const QDBusMessage &message, std::function<void(const QDBusMessage &)> done)
    {
        // Because the watcher is a child of the receiver, `done` may never run if the server
        // object goes first; callers cannot count on it for cleanup.
        auto *watcher = new QDBusPendingCallWatcher(m_server.m_connection.asyncCall(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [watcher, done = std::move(done)] {
                    // Deferred, since the watcher is still emitting the signal that led here and
                    // its reply is read next.
                    watcher->deleteLater();
                    done(watcher->reply());
                });
    }

    // Reached from both the first answer and later changes, so ownerChanged may be called again
    // with the same owner. The state is stored before the callback, which then sees the new owner.
    void setOwner(const QString &owner)
    {
        m_owner = owner;
        m_ownerKnown = true;
        if (m_server.m_events.ownerChanged)
            m_server.m_events.ownerChanged(owner);
    }
    bool ownerKnown() const { return m_ownerKnown; }
    const QString &owner() const { return m_owner; }

public Q_SLOTS:
    void handleActionInvoked(uint id, const QString &key, const QDBusMessage &message)
    {
        // Callbacks are optional: signals that arrive before setEvents(), or with no handler set,
        // are dropped and not kept for later.
        if (m_server.m_events.actionInvoked)
            m_server.m_events.actionInvoked(message.service(), id, key);
    }
    void handleClosed(uint id, uint reason, const QDBusMessage &message)
    {
        if (m_server.m_events.closed)
            m_server.m_events.closed(message.service(), id, reason);
    }

private:
    DBusNotificationServer &m_server;
    QString m_owner;
    // Tells "no server is running" (known, empty owner) from "the bus has not answered yet"; an
    // empty m_owner alone could mean either.
    bool m_ownerKnown = false;
};

DBusNotificationServer::DBusNotificationServer()
    : DBusNotificationServer(QDBusConnection::sessionBus())
{
}

DBusNotificationServer::DBusNotificationServer(const QDBusConnection &connection)
    : m_connection(connection)
    , m_receiver(std::make_unique<Receiver>(*this))
{
    // QtDBus runs slots on the receiver's thread, so it is placed before anything is subscribed.
    // Without an application object it stays on the constructing thread.
    if (auto *app = QCoreApplication::instance(); app && m_receiver->thread() != app->thread())
        m_receiver->moveToThread(app->thread());
    m_connected = m_connection.isConnected();
    if (!m_connected) {
        logger().error(QStringLiteral("the session bus cannot be reached (%1); notifications are not shown")
                           .arg(m_connection.lastError().message()));
        return;
    }
    m_receiver->start();
}

DBusNotificationServer::~DBusNotificationServer()
{
    // start() ran only if the bus was reachable, so there is nothing to undo otherwise.
    if (m_connected)
        m_receiver->stop();
}

void DBusNotificationServer::setEvents(Events events)
{
    m_events = std::move(events);
    // The owner may have been found before the handlers were set; it is then reported at once,
    // from inside this call. If it is not known yet, the pending answer will report it.
    if (m_receiver->ownerKnown() && m_events.ownerChanged)
        m_events.ownerChanged(m_receiver->owner());
}

// `reply` runs before this method returns when there is no bus, and later from the event loop
// otherwise, so callers must be ready for both.
void DBusNotificationServer::notify(const NotificationServerRequest &request,
                                    std::function<void(std::optional<NotificationServerReply>)> reply)
{
    if (!m_connected) {
        reply(std::nullopt);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName,
                                                          QStringLiteral("Notify"));
    // The arguments are positional: their order and D-Bus types have to match the signature of
    // Notify, or the server refuses the call.
    message << request.applicationName << request.replacesId << request.applicationIcon << request.summary
            << request.body << request.actions << request.hints << request.expireTimeout;
    m_receiver->call(message, [reply = std::move(reply)](const QDBusMessage &answer) {
        // The signature "u" guarantees exactly one unsigned number, so first() below cannot meet
        // an empty list.
        if (answer.type() != QDBusMessage::ReplyMessage || answer.signature() != QLatin1String("u")) {
            logger().error(QStringLiteral("Notify failed: %1 %2").arg(answer.errorName(), answer.errorMessage()));
            reply(std::nullopt);
            return;
        }
        // The reply's service is the unique name of the server that answered, not the well-known
        // name asked. Kept with the id, it is what closeNotification() needs as `owner`.
        reply(NotificationServerReply{answer.service(), answer.arguments().first().toUInt()});
    });
}

void DBusNotificationServer::closeNotification(const QString &owner, quint32 id)
{
    if (!m_connected || owner.isEmpty())
        return;
    // Addressed to the unique name rather than serviceName: if another server has taken over
    // since, the same id there could belong to a different notification.
    QDBusMessage message = QDBusMessage::createMethodCall(owner, objectPath, interfaceName,
                                                          QStringLiteral("CloseNotification"));
    message << id;
    // The answer is of no use: a notification already gone is not an error worth a log line.
    m_receiver->call(message, [](const QDBusMessage &) {});
}

// Only tests whether a server responds: the information in the reply is dropped, and an error or
// timeout gives false.
void DBusNotificationServer::serverInformation(std::function<void(bool answered)> answered)
{
    if (!m_connected) {
        answered(false);
        return;
    }
    const QDBusMessage message = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName,
                                                                QStringLiteral("GetServerInformation"));
    m_receiver->call(message, [answered = std::move(answered)](const QDBusMessage &reply) {
        answered(reply.type() == QDBusMessage::ReplyMessage);
    });
}

void DBusNotificationServer::capabilities(std::function<void(std::optional<QStringList>)> reply)
{
    if (!m_connected) {
        reply(std::nullopt);
        return;
    }
    const QDBusMessage message = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName,
                                                                QStringLiteral("GetCapabilities"));
    m_receiver->call(message, [reply = std::move(reply)](const QDBusMessage &answer) {
        // None means the question failed, while an empty list means the server answered but named
        // no capabilities, so callers can tell the two apart.
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
            reply(std::nullopt);
        else
            reply(answer.arguments().constFirst().toStringList());
    });
}

} // namespace ferrick::platform

#include "DBusNotificationServer.moc"

/*
 * Carries notifications between processes as one broadcast signal. post() sends a name and a
 * string map; the nested receiver takes incoming signals, sorts them by signature and hands them
 * to the base class as delivered or malformed. Registering the map type has to come before any
 * sending or decoding, and the receiver is placed on the application's thread before it
 * subscribes.
 */
#include "Platform/dbus/DBusDistributedNotificationCenter.h"

#include "Platform/Logger.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QObject>
#include <QThread>

#include <mutex>

namespace ferrick::platform {

const QString DBusDistributedNotificationCenter::objectPath = QStringLiteral("/app/ferrick/DistributedNotifications");
const QString DBusDistributedNotificationCenter::interfaceName = QStringLiteral("app.ferrick.DistributedNotifications");
const QString DBusDistributedNotificationCenter::memberName = QStringLiteral("Notification");

namespace {

const Logger &logger()
{
    static const Logger log(QStringLiteral("app.ferrick"), QStringLiteral("platform.notifications.dbus"));
    return log;
}

void registerTypes()
{
    static std::once_flag once;
    // QtDBus can neither marshal nor decode the map until its type is registered. Several centres
    // may be constructed, perhaps on different threads, and this keeps it to one registration.
    std::call_once(once, [] { qDBusRegisterMetaType<NotificationUserInfo>(); });
}

} // namespace

// Receives the bus signal. QtDBus calls a receiver's slot in the receiver's
// thread, so keeping this object on the main thread is what puts every
// delivery there.
class DBusDistributedNotificationCenter::Receiver final : public QObject
{
    Q_OBJECT
public:
    explicit Receiver(DBusDistributedNotificationCenter &center)
        : m_center(center)
    {
    }

public Q_SLOTS:
    void handleSignal(const QDBusMessage &message)
    {
        const QList<QVariant> arguments = message.arguments();
        const QString signature = message.signature();
        // Without a string in first place there is no name to report under, so such a signal is
        // only logged and does not reach deliverMalformed().
        if (arguments.isEmpty() || arguments.first().metaType() != QMetaType::fromType<QString>()) {
            logger().notice(QStringLiteral("ignored a notification signal without a name (signature \"%1\") from %2")
                                .arg(signature, message.service()));
            return;
        }
        const QString name = arguments.first().toString();
        // A bare name is valid and is delivered with an empty map.
        if (signature == QLatin1String("s")) {
            m_center.deliver(name, {});
            return;
        }
        if (signature == QLatin1String("sa{ss}")) {
            // Checked signature first: demarshalling a QDBusArgument of another
            // type would read garbage.
            const auto argument = arguments.at(1).value<QDBusArgument>();
            m_center.deliver(name, qdbus_cast<NotificationUserInfo>(argument));
            return;
        }
        // Anything else with a leading string ends here. A signal with a name and a number, for
        // example, yields "the arguments are (si), not (sa{ss})".
        const QString reason = QStringLiteral("the arguments are (%1), not (sa{ss})").arg(signature);
        logger().debug(QStringLiteral("notification \"%1\" from %2: %3").arg(name, message.service(), reason));
        m_center.deliverMalformed(name, reason);
    }

private:
    DBusDistributedNotificationCenter &m_center;
};

DBusDistributedNotificationCenter::DBusDistributedNotificationCenter()
    : DBusDistributedNotificationCenter(QDBusConnection::sessionBus())
{
}

DBusDistributedNotificationCenter::DBusDistributedNotificationCenter(const QDBusConnection &connection)
    : m_connection(connection)
    , m_receiver(std::make_unique<Receiver>(*this))
{
    registerTypes();
    // The receiver starts out on the constructing thread. It is moved before the subscription
    // below, so no signal can reach the slot on the wrong thread; without an application object it
    // stays where it is.
    if (auto *app = QCoreApplication::instance(); app && m_receiver->thread() != app->thread())
        m_receiver->moveToThread(app->thread());

    // Read once and not updated later: post() and the destructor go by the state at construction,
    // even if the bus drops afterwards.
    m_connected = m_connection.isConnected();
    if (!m_connected) {
        logger().error(QStringLiteral("the session bus cannot be reached (%1); distributed notifications are off")
                           .arg(m_connection.lastError().message()));
        return;
    }
    // No signature: every "Notification" signal reaches the slot, so that one
    // with the wrong arguments can be reported instead of vanishing silently.
    if (!m_connection.connect(QString(), objectPath, interfaceName, memberName, m_receiver.get(),
                              SLOT(handleSignal(QDBusMessage)))) {
        // A failed subscription leaves m_connected true, so post() still sends although nothing is
        // received.
        logger().error(QStringLiteral("cannot subscribe to notification signals: %1")
                           .arg(m_connection.lastError().message()));
    }
}

DBusDistributedNotificationCenter::~DBusDistributedNotificationCenter()
{
    // Unsubscribes while the receiver still exists. The arguments have to equal those given to
    // connect(), or the match is not found.
    if (m_connected)
        m_connection.disconnect(QString(), objectPath, interfaceName, memberName, m_receiver.get(),
                                SLOT(handleSignal(QDBusMessage)));
}

void DBusDistributedNotificationCenter::post(const QString &name, const NotificationUserInfo &userInfo)
{
    if (!m_connected) {
        logger().notice(QStringLiteral("not posted (no session bus): %1").arg(name));
        return;
    }
    QDBusMessage message = QDBusMessage::createSignal(objectPath, interfaceName, memberName);
    // The map is sent even when empty, so signals from here have the signature "sa{ss}"; the
    // name-only form can only come from other senders.
    message << name << QVariant::fromValue(userInfo);
    // Success means the message was queued for sending, not that anybody received it.
    if (!m_connection.send(message))
        logger().error(QStringLiteral("posting %1 failed: %2").arg(name, m_connection.lastError().message()));
}

} // namespace ferrick::platform

#include "DBusDistributedNotificationCenter.moc"

/*
 * Puts one virtual object and one service name on a D-Bus connection and turns AddToShelf calls
 * into calls of the given Handler. registerOn makes the object and claims path and name;
 * handleMessage then checks a call, unpacks its items and queues the work on the object's own
 * thread. The reply goes out from there, after handleMessage has returned.
 */
#include "FerrickApp/shelf/ShelfServiceBus.h"

#include "Platform/Logger.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QPointer>

namespace ferrick::app {

namespace {

const platform::Logger &busLog()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.shelf"), QStringLiteral("services"));
    return logger;
}

} // namespace

std::unique_ptr<ShelfServiceBus> ShelfServiceBus::registerOn(QDBusConnection bus, Handler handler)
{
    if (!bus.isConnected())
        return nullptr;
    qDBusRegisterMetaType<QMap<QString, QByteArray>>();
    qDBusRegisterMetaType<Items>();
    std::unique_ptr<ShelfServiceBus> entry(new ShelfServiceBus(bus, std::move(handler)));
    // The object goes up before the name is claimed, so a caller who finds the name finds the
    // object behind it.
    if (!bus.registerVirtualObject(objectPath, entry.get())) {
        busLog().error(QStringLiteral("services entry: object %1 is taken").arg(objectPath));
        return nullptr;
    }
    if (!bus.registerService(serviceName)) {
        busLog().error(QStringLiteral("services entry: the name %1 is taken").arg(serviceName));
        bus.unregisterObject(objectPath);
        return nullptr;
    }
    // Set only once the name is held, so the destructor does not release a name this entry failed
    // to get.
    entry->m_ownsName = true;
    return entry;
}

ShelfServiceBus::ShelfServiceBus(QDBusConnection bus, Handler handler)
    : m_bus(std::move(bus))
    , m_handler(std::move(handler))
{
}

ShelfServiceBus::~ShelfServiceBus()
{
    m_bus.unregisterObject(objectPath);
    if (m_ownsName)
        m_bus.unregisterService(serviceName);
}

QString ShelfServiceBus::introspect(const QString &) const
{
    return QStringLiteral("<interface name=\"app.ferrick.Ondrel.Shelf\">"
                          "<method name=\"AddToShelf\"><arg name=\"items\" type=\"aa{say}\" direction=\"in\"/>"
                          "<arg name=\"refusal\" type=\"s\" direction=\"out\"/></method></interface>");
}

bool ShelfServiceBus::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage || message.interface() != interfaceName
        || message.member() != QLatin1String("AddToShelf"))
        return false;
    // Checked before unpacking, because the extraction below relies on exactly this layout. A
    // mismatch counts as handled, hence true after the error reply.
    if (message.signature() != QLatin1String("aa{say}") || message.arguments().size() != 1) {
        connection.send(message.createErrorReply(QDBusError::InvalidSignature, QStringLiteral("AddToShelf takes aa{say}")));
        return true;
    }
    Items items;
    message.arguments().first().value<QDBusArgument>() >> items;
    // Answered on the main thread, where the shelf lives.
    message.setDelayedReply(true);
    QPointer<ShelfServiceBus> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, message, items, connection] {
            QString refusal = QStringLiteral("The files could not be added to the shelf");
            // A Handler without a refusal returns nullopt, which becomes the empty string. An
            // empty Handler leaves the default sentence in place.
            if (self && self->m_handler)
                refusal = self->m_handler(items, message.service()).value_or(QString());
            QDBusConnection(connection).send(message.createReply(refusal));
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace ferrick::app

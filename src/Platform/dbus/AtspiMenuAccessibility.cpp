/*
 * Asks the session bus for the address of the accessibility bus, then opens a connection of its
 * own there and reuses it while it stays up. The lock covers the stored connection name and
 * address; the session bus questions about IsEnabled take no lock. probe() joins both checks into
 * one atomic flag, so isAvailable() never waits for a bus but is only as fresh as the last
 * probe().
 */
#include "Platform/dbus/AtspiMenuAccessibility.h"

#include "Platform/Logger.h"
#include "Platform/dbus/AtspiMenuAXSource.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QUuid>

namespace ferrick::platform {

namespace {

// Limits each single question to the session bus, not a whole method: turnOnForSession() can make
// three calls, so it may block for about three seconds.
constexpr int addressTimeoutMs = 1000;

const Logger &log()
{
    static const Logger logger(QStringLiteral("app.ferrick.hub"), QStringLiteral("hub.menusearch.atspi"));
    return logger;
}

} // namespace

// An empty function is replaced here, so the other methods can call m_sessionBus without testing
// it.
AtspiMenuAccessibility::AtspiMenuAccessibility(SessionBus sessionBus)
    : m_sessionBus(sessionBus ? std::move(sessionBus) : SessionBus([] { return QDBusConnection::sessionBus(); }))
{
}

AtspiMenuAccessibility::~AtspiMenuAccessibility()
{
    std::lock_guard lock(m_lock);
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

std::shared_ptr<MenuAXSource> AtspiMenuAccessibility::source(qint64 pid, std::optional<quint64> startTime)
{
    return std::make_shared<AtspiMenuAXSource>(*this, pid, startTime);
}

// The lock is held through the blocking calls: a second caller waits, then finds the connection
// the first one made instead of opening another.
std::optional<QDBusConnection> AtspiMenuAccessibility::connection()
{
    std::lock_guard lock(m_lock);
    if (!m_connectionName.isEmpty()) {
        QDBusConnection existing(m_connectionName);
        if (existing.isConnected())
            return existing;
        // A dropped connection stays registered under its name until removed. Clearing the name as
        // well means a failure further down leaves the state of "never connected", and the next
        // call starts afresh.
        QDBusConnection::disconnectFromBus(m_connectionName);
        m_connectionName.clear();
    }
    // The accessibility bus is a bus of its own; the session bus's launcher
    // names it (and starts it when needed).
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage answer = m_sessionBus().call(ask, QDBus::Block, addressTimeoutMs);
    // Errors and timeouts both come back as a message that is not a reply, so this test covers
    // them together.
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
        log().info(QStringLiteral("no accessibility bus: %1").arg(answer.errorMessage()));
        return std::nullopt;
    }
    const QString address = answer.arguments().constFirst().toString();
    if (address.isEmpty())
        return std::nullopt;
    // Qt keeps connections in a process-wide table by name; the UUID keeps two objects of this
    // class from sharing, and then closing, one connection.
    const QString name = QStringLiteral("ondrel-menu-reader-") + QUuid::createUuid().toString(QUuid::Id128);
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    if (!bus.isConnected()) {
        log().info(QStringLiteral("the accessibility bus at %1 cannot be reached: %2")
                       .arg(address, bus.lastError().message()));
        QDBusConnection::disconnectFromBus(name);
        return std::nullopt;
    }
    // Stored only after success, so a non-empty name stands for a connection that was once up and
    // that the destructor has to drop.
    m_address = address;
    m_connectionName = name;
    return bus;
}

bool AtspiMenuAccessibility::isEnabledForSession() const
{
    // Asked without starting the bus launcher: a session whose accessibility
    // was never turned on stays as it is.
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    ask.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
    ask.setAutoStartService(false);
    const QDBusMessage answer = m_sessionBus().call(ask, QDBus::Block, addressTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return false;
    // Properties.Get wraps its result in a D-Bus variant, which has to be opened before toBool()
    // sees the value; a bare value is accepted too.
    const QVariant value = answer.arguments().constFirst();
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant().toBool() : value.toBool();
}

// True only when this call made the change: "already on" and "could not be turned on" both give
// false.
bool AtspiMenuAccessibility::turnOnForSession()
{
    if (isEnabledForSession())
        return false;
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Set"));
    // Set takes a variant as its third argument; a bare bool would be marshalled as "b" and not
    // match the method.
    set.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                      QVariant::fromValue(QDBusVariant(true))});
    const QDBusMessage answer = m_sessionBus().call(set, QDBus::Block, addressTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage) {
        log().error(QStringLiteral("the session's accessibility could not be turned on: %1").arg(answer.errorMessage()));
        return false;
    }
    log().notice(QStringLiteral("turned the session's accessibility on for menu search"));
    return isEnabledForSession();
}

void AtspiMenuAccessibility::probe()
{
    // The order matters: with accessibility off, connection() is not reached, so probing does not
    // start the launcher.
    m_available.store(isEnabledForSession() && connection().has_value());
}

} // namespace ferrick::platform

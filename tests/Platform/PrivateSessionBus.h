#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QProcess;

namespace ferrick::platform::dbustest {

/// A dbus-daemon of our own, started as a child process so that live D-Bus
/// tests never touch the developer's session bus. Sets
/// DBUS_SESSION_BUS_ADDRESS to it (for dbus-send and sessionBus()) and kills
/// the daemon by its process id when destroyed; the daemon also dies with the
/// test process (parent-death signal).
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    /// Why the daemon is not running; empty when it is.
    const QString &failure() const { return m_failure; }
    const QString &address() const { return m_address; }

    /// A new named connection to this bus; disconnected by the destructor.
    QDBusConnection connect();

    /// Runs dbus-send on this bus with `arguments`; true when it exited with 0.
    bool dbusSend(const QStringList &arguments) const;

    /// Sends the notification signal with the given dbus-send argument
    /// specifications (e.g. "string:x", "int32:3").
    bool sendNotificationSignal(const QStringList &argumentSpecs) const;

    /// Whether live D-Bus tests must fail rather than skip when no daemon can
    /// be started (CI=true).
    static bool isRequired();

private:
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QString m_failure;
    QByteArray m_previousAddress;
    bool m_hadPreviousAddress = false;
    QStringList m_connectionNames;
};

/// Makes sure the bus has handled everything `connection` sent before
/// (subscriptions included): one blocking round trip to the bus daemon.
bool flush(const QDBusConnection &connection);

/// Runs the main thread's event loop until `condition` holds or `timeout`
/// passes; returns the condition's final value.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace ferrick::platform::dbustest

/// Use in a test's SetUp: skips without a daemon, or fails under CI=true.
#define ONDREL_REQUIRE_PRIVATE_BUS(bus)                                                                     \
    do {                                                                                                    \
        if (!(bus) || !(bus)->isRunning()) {                                                                \
            const QString why = (bus) ? (bus)->failure() : QStringLiteral("no bus");                        \
            if (::ferrick::platform::dbustest::PrivateSessionBus::isRequired())                             \
                GTEST_FAIL() << "private session bus required under CI: " << why.toStdString();             \
            GTEST_SKIP() << "no private session bus: " << why.toStdString();                                \
        }                                                                                                   \
    } while (false)

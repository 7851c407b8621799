/*
 * Starts a separate dbus-daemon, reads its address from standard output and points the session bus
 * variable at it for the object's lifetime. A non-empty m_address marks success; on failure the
 * constructor returns early with a reason in m_failure. The destructor undoes the steps in turn:
 * connections, environment, process. The free functions give tests two ways to wait, a blocking
 * round trip to the bus and a polled event loop.
 */
#include "PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <sys/prctl.h>

namespace ferrick::platform::dbustest {

namespace {

// Applies separately to starting the process, to reading the address and to waiting for the
// process to end.
constexpr int startTimeoutMs = 20000;
constexpr int sendTimeoutMs = 20000;

} // namespace

PrivateSessionBus::PrivateSessionBus()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        m_failure = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProgram(program);
    // Without forking, the daemon stays our direct child, so kill() and the parent-death signal
    // reach it. The address goes to descriptor 1, the pipe read below.
    m_daemon->setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                            QStringLiteral("--print-address=1")});
    m_daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The daemon must not outlive a test process that crashes.
    m_daemon->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_daemon->start();
    if (!m_daemon->waitForStarted(startTimeoutMs)) {
        m_failure = QStringLiteral("dbus-daemon did not start: %1").arg(m_daemon->errorString());
        return;
    }
    QByteArray output;
    const QDeadlineTimer deadline(startTimeoutMs);
    // The line may arrive in pieces, so output is gathered up to the first newline. The deadline
    // covers the whole loop, not each wait.
    while (!output.contains('\n') && !deadline.hasExpired()) {
        if (!m_daemon->waitForReadyRead(int(deadline.remainingTime())))
            break;
        output += m_daemon->readAllStandardOutput();
    }
    const QString address = QString::fromUtf8(output).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (address.isEmpty()) {
        m_failure = QStringLiteral("dbus-daemon printed no address");
        return;
    }
    // Kept apart from the value, because an unset variable and an empty one both read back as
    // empty but are restored differently.
    m_hadPreviousAddress = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    m_previousAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    // Set last, since a non-empty address also tells the destructor that the environment was
    // changed.
    m_address = address;
}

PrivateSessionBus::~PrivateSessionBus()
{
    // QtDBus keeps a named connection open until it is disconnected by name, so this happens while
    // the daemon is still there.
    for (const QString &name : std::as_const(m_connectionNames))
        QDBusConnection::disconnectFromBus(name);
    if (!m_address.isEmpty()) {
        if (m_hadPreviousAddress)
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_previousAddress);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    // Also covers a daemon that started but printed no address.
    if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
        m_daemon->kill();
        m_daemon->waitForFinished(startTimeoutMs);
    }
}

QDBusConnection PrivateSessionBus::connect()
{
    static std::atomic<int> counter{0};
    // Connection names are shared across the process, and reusing one would return the existing
    // connection. The static counter keeps them distinct across several buses too.
    const QString name = QStringLiteral("ondrel-test-bus-%1").arg(++counter);
    m_connectionNames.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

bool PrivateSessionBus::dbusSend(const QStringList &arguments) const
{
    QProcess send;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set explicitly, so the command reaches this bus even if another instance has since replaced
    // the process's own variable.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    send.setProcessEnvironment(environment);
    send.setProcessChannelMode(QProcess::ForwardedChannels);
    send.start(QStringLiteral("dbus-send"), arguments);
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return send.waitForFinished(sendTimeoutMs) && send.exitStatus() == QProcess::NormalExit && send.exitCode() == 0;
}

bool PrivateSessionBus::sendNotificationSignal(const QStringList &argumentSpecs) const
{
    return dbusSend(QStringList{QStringLiteral("--session"), QStringLiteral("--type=signal"),
                                QStringLiteral("/app/ferrick/DistributedNotifications"),
                                QStringLiteral("app.ferrick.DistributedNotifications.Notification")}
                    + argumentSpecs);
}

bool PrivateSessionBus::isRequired()
{
    return qgetenv("CI") == "true";
}

bool flush(const QDBusConnection &connection)
{
    const QDBusMessage reply = connection.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    // An error reply, as from a closed connection, gives false.
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    // The condition is tested before the deadline, so a change delivered in the last round still
    // counts.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Short rounds of the event loop, so the condition is checked between deliveries.
        QEventLoop loop;
        // Ends the round after about 10 ms even when no event arrives. With the loop as context,
        // the timer cannot fire into a destroyed loop.
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace ferrick::platform::dbustest

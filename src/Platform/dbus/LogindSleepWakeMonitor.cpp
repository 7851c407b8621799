/*
 * Turns logind's PrepareForSleep signal into a wake notification for the handlers registered
 * through observeWake(). The constructor subscribes the slot on the bus, and the slot passes
 * wake-ups on through m_woke.
 */
#include "Platform/dbus/LogindSleepWakeMonitor.h"

#include "Platform/Logger.h"

namespace ferrick::platform {

namespace {
const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString prepareForSleep = QStringLiteral("PrepareForSleep");
} // namespace

LogindSleepWakeMonitor::LogindSleepWakeMonitor(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected()) {
        Logger("app.ferrick", "power.logind").info(QStringLiteral("no system bus — wake from sleep is not reported"));
        return;
    }
    m_listening = m_bus.connect(login1Service, login1Path, managerInterface, prepareForSleep, this,
                                SLOT(onPrepareForSleep(bool)));
}

LogindSleepWakeMonitor::~LogindSleepWakeMonitor()
{
    // The arguments must match those of the connect call. m_listening stays false when there was
    // no bus or the subscription failed, and then there is nothing to undo.
    if (m_listening)
        m_bus.disconnect(login1Service, login1Path, managerInterface, prepareForSleep, this,
                         SLOT(onPrepareForSleep(bool)));
}

core::Subscription LogindSleepWakeMonitor::observeWake(std::function<void()> handler)
{
    return m_woke.connect(std::move(handler));
}

void LogindSleepWakeMonitor::onPrepareForSleep(bool start)
{
    // The signal comes with true before sleep and false after it; the first is ignored.
    if (!start)
        m_woke.emit();
}

} // namespace ferrick::platform

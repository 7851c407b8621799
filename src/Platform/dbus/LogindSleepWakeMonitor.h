#pragma once

#include "Platform/SleepWakeMonitor.h"

#include <QDBusConnection>
#include <QObject>

namespace ferrick::platform {

/// Wake from sleep as logind announces it: PrepareForSleep(false) on
/// org.freedesktop.login1.Manager on the system bus. Without a system bus
/// nothing is ever reported. Main thread only.
class LogindSleepWakeMonitor final : public QObject, public SleepWakeMonitor
{
    Q_OBJECT

public:
    explicit LogindSleepWakeMonitor(QDBusConnection bus = QDBusConnection::systemBus(), QObject *parent = nullptr);
    ~LogindSleepWakeMonitor() override;

    core::Subscription observeWake(std::function<void()> handler) override;
    /// Whether the signal could be subscribed.
    bool isListening() const { return m_listening; }

private Q_SLOTS:
    void onPrepareForSleep(bool start);

private:
    QDBusConnection m_bus;
    bool m_listening = false;
    core::Signal<> m_woke;
};

} // namespace ferrick::platform

#pragma once

#include "FerrickMedia/NowPlayingReading.h"

#include <QDBusConnection>
#include <QObject>

#include <memory>

namespace ferrick::platform {
class MainQueue;
}

namespace ferrick::media {

/// Fires on any MPRIS player's PropertiesChanged (seen on Ondrel's own bus
/// connection, no helper needed) and when the one-shot poll timer expires.
/// Generation counters drop reports and timers from before a stop or a
/// re-arm. Main thread.
class LiveMprisTriggers final : public QObject, public NowPlayingTriggering
{
    Q_OBJECT
public:
    LiveMprisTriggers(platform::MainQueue &mainQueue, QDBusConnection bus = QDBusConnection::sessionBus(),
                      std::function<double(bool)> interval = NowPlayingPollPolicy::interval);
    ~LiveMprisTriggers() override;

    void start(std::function<void()> fire) override;
    void stop() override;
    void reschedule(bool afterPlaying) override;
    void cancelTimer() override;

private Q_SLOTS:
    void propertiesChanged(const QString &interfaceName);

private:
    platform::MainQueue &m_mainQueue;
    QDBusConnection m_bus;
    std::function<double(bool)> m_interval;
    std::function<void()> m_fire;
    bool m_connected = false;
    quint64 m_generation = 0;
    quint64 m_timerGeneration = 0;
    std::shared_ptr<LiveMprisTriggers *> m_alive;
};

} // namespace ferrick::media

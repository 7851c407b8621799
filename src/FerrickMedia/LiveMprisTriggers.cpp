/*
 * Calls one callback from two sources: a property change signal on the session's players and a
 * timer armed by reschedule(). Both run through the main queue and compare a generation there,
 * since queued work is made stale rather than removed. stop() raises both counters, cancelTimer()
 * only the timer's. A timer fires once, so polling goes on only if reschedule() is called again.
 */
#include "FerrickMedia/LiveMprisTriggers.h"

#include "Platform/MainQueue.h"

#include <algorithm>

namespace ferrick::media {

namespace {
const QString path = QStringLiteral("/org/mpris/MediaPlayer2");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString signalName = QStringLiteral("PropertiesChanged");
} // namespace

LiveMprisTriggers::LiveMprisTriggers(platform::MainQueue &mainQueue, QDBusConnection bus,
                                     std::function<double(bool)> interval)
    : m_mainQueue(mainQueue)
    , m_bus(std::move(bus))
    , m_interval(std::move(interval))
    , m_alive(std::make_shared<LiveMprisTriggers *>(this))
{
}

LiveMprisTriggers::~LiveMprisTriggers()
{
    stop();
}

void LiveMprisTriggers::start(std::function<void()> fire)
{
    // Drops an earlier connection and stales its queued work; it also clears m_fire, so the new
    // callback is stored afterwards.
    stop();
    m_fire = std::move(fire);
    // The empty service name matches any sender, and stop() has to repeat the same arguments to
    // disconnect.
    m_connected = m_bus.connect(QString(), path, propertiesInterface, signalName, this,
                                SLOT(propertiesChanged(QString)));
}

void LiveMprisTriggers::stop()
{
    ++m_generation;
    ++m_timerGeneration;
    m_fire = nullptr;
    if (m_connected)
        m_bus.disconnect(QString(), path, propertiesInterface, signalName, this, SLOT(propertiesChanged(QString)));
    m_connected = false;
}

void LiveMprisTriggers::propertiesChanged(const QString &interfaceName)
{
    if (!interfaceName.startsWith(QStringLiteral("org.mpris.MediaPlayer2")))
        return;
    const quint64 generation = m_generation;
    const std::weak_ptr<LiveMprisTriggers *> alive = m_alive;
    m_mainQueue.post([alive, generation] {
        const auto self = alive.lock();
        if (self && (*self)->m_generation == generation && (*self)->m_fire)
            (*self)->m_fire();
    });
}

void LiveMprisTriggers::reschedule(bool afterPlaying)
{
    if (!m_fire)
        return;
    // Of two calls in a row taking 5 and 6, the first timer finds 6 on expiry and does nothing.
    const quint64 generation = ++m_timerGeneration;
    const std::weak_ptr<LiveMprisTriggers *> alive = m_alive;
    m_mainQueue.postAfter(std::max(m_interval(afterPlaying), 0.0), [alive, generation] {
        const auto self = alive.lock();
        if (self && (*self)->m_timerGeneration == generation && (*self)->m_fire)
            (*self)->m_fire();
    });
}

void LiveMprisTriggers::cancelTimer()
{
    ++m_timerGeneration;
}

} // namespace ferrick::media

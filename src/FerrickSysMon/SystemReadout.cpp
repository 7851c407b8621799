/*
 * Keeps the machine and battery texts current while running. start() restores recent machine texts
 * from the defaults and refreshes at once; after that a delayed task refreshes and posts its own
 * successor. A refresh reads the battery, ticks the sampler, caches new machine texts with their
 * time and emits at most one signal. The presence of m_sampler is the running state.
 */
#include "FerrickSysMon/SystemReadout.h"

#include "FerrickSysMon/BatteryHealth.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"

namespace ferrick::sysmon {

SystemReadout::SystemReadout(SystemStatsReading &reader, BatteryHealthReading &batteryReader,
                             platform::DefaultsStore &defaults, platform::MainQueue &mainQueue,
                             const platform::Clock &wallClock)
    : m_reader(reader)
    , m_batteryReader(batteryReader)
    , m_defaults(defaults)
    , m_mainQueue(mainQueue)
    , m_wallClock(wallClock)
    , m_alive(std::make_shared<SystemReadout *>(this))
{
}

// Members are destroyed in reverse order, so m_alive, declared last, expires first and a pending
// callback finds no readout to use.
SystemReadout::~SystemReadout() = default;

void SystemReadout::set(std::optional<QString> &field, std::optional<QString> value, bool &dirty)
{
    if (field != value) {
        field = std::move(value);
        dirty = true;
    }
}

void SystemReadout::start()
{
    if (m_sampler)
        return;
    bool dirty = false;
    const QVariant stamp = m_defaults.value(cachedTimestampKey);
    const int type = stamp.typeId();
    // A stamp of another type, or none, means no usable cache. With the clock at 10000, a stamp of
    // 9100 is still fresh and 9099 is not.
    const bool isNumber = type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int;
    // A stamp in the future counts as fresh.
    if (isNumber && m_wallClock.now() - stamp.toDouble() <= cacheSeconds) {
        set(m_line, m_defaults.stringValue(cachedLineKey), dirty);
        set(m_spokenLine, m_defaults.stringValue(cachedSpokenLineKey), dirty);
    }
    // A new sampler has no earlier sample, so the refresh below yields only the battery texts;
    // machine figures follow one cadence later.
    m_sampler = std::make_unique<SystemMonitorSampler>(m_reader);
    if (dirty)
        changed.emit();
    refresh();
    schedule();
}

void SystemReadout::schedule()
{
    m_timer = platform::ScheduledTask(
        m_mainQueue, m_mainQueue.postAfter(cadenceSeconds, [alive = std::weak_ptr<SystemReadout *>(m_alive)] {
            const auto self = alive.lock();
            if (!self || !(*self)->m_sampler)
                return;
            (*self)->refresh();
            (*self)->schedule();
        }));
}

void SystemReadout::stop()
{
    m_timer.reset();
    m_sampler.reset();
}

void SystemReadout::refresh()
{
    bool dirty = false;
    const std::optional<BatteryHealth> health = m_batteryReader.read();
    set(m_batteryLine, health ? std::optional(BatteryHealthFormatter::line(*health)) : std::nullopt, dirty);
    set(m_batterySpokenLine, health ? std::optional(BatteryHealthFormatter::spoken(*health)) : std::nullopt, dirty);
    std::optional<SystemStats> stats;
    try {
        stats = m_sampler->tick();
    } catch (const SystemStatsReadError &) {
        // The next refresh tries again.
    }
    if (stats) {
        set(m_line, SystemMonitorFormatter::indicator(*stats), dirty);
        set(m_spokenLine, SystemMonitorFormatter::spoken(*stats), dirty);
        // Written even when the texts are unchanged, so that the timestamp keeps the cache fresh.
        m_defaults.setValue(cachedLineKey, *m_line);
        m_defaults.setValue(cachedSpokenLineKey, *m_spokenLine);
        m_defaults.setValue(cachedTimestampKey, m_wallClock.now());
    }
    if (dirty)
        changed.emit();
}

} // namespace ferrick::sysmon

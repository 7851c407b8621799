/*
 * Wires an engine to its delegate and the reminder, starts it, and forwards the updater interface
 * to it. The reminder calls back through a function installed here, so it must outlive the driver.
 */
#include "FerrickApp/updates/UpdateFrameworkDriver.h"

#include "FerrickUpdate/GentleUpdateReminder.h"

namespace ferrick::app {

UpdateFrameworkDriver::UpdateFrameworkDriver(std::unique_ptr<update::UpdateEngine> engine,
                                             update::UpdateEngineDelegate *updaterDelegate,
                                             update::GentleUpdateReminder &reminder)
    : m_reminderDelegate(reminder)
    , m_reminder(reminder)
    , m_engine(std::move(engine))
{
    // Delegate and hooks are set before start(), so that no check can begin without them. The
    // hooks object is a member declared ahead of the engine and is therefore destroyed after it.
    m_engine->setDelegate(updaterDelegate);
    m_engine->setReminderHooks(&m_reminderDelegate);
    m_engine->start();
    // The engine lives exactly as long as the driver; the reminder may live longer.
    m_reminder.showUpdate = [engine = m_engine.get()] { engine->checkForUpdates(); };
}

UpdateFrameworkDriver::~UpdateFrameworkDriver()
{
    // The callback holds a raw engine pointer, which dangles once the members are destroyed.
    m_reminder.showUpdate = nullptr;
}

bool UpdateFrameworkDriver::automaticallyChecksForUpdates() const
{
    return m_engine->automaticallyChecksForUpdates();
}

void UpdateFrameworkDriver::setAutomaticallyChecksForUpdates(bool enabled)
{
    m_engine->setAutomaticallyChecksForUpdates(enabled);
}

std::optional<double> UpdateFrameworkDriver::lastUpdateCheckDate() const
{
    return m_engine->lastUpdateCheckDate();
}

void UpdateFrameworkDriver::checkForUpdates()
{
    m_engine->checkForUpdates();
}

void UpdateFrameworkDriver::checkForUpdatesInBackground()
{
    m_engine->checkForUpdatesInBackground();
}

} // namespace ferrick::app

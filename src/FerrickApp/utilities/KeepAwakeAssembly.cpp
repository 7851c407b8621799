/*
 * Connects a keep-awake controller to its menu, its listeners and a repeating timer. A controller
 * change arrives through `onChange`, refreshes the menu, starts or stops the ticker to match the
 * session, then emits `changed`; a tick leads back into the controller. Both callbacks hold a weak
 * token, not a bare `this`. Call shutdown() before destruction, since the destructor just stops
 * the ticker.
 */
#include "FerrickApp/utilities/KeepAwakeAssembly.h"

#include "FerrickApp/utilities/KeepAwakeMenu.h"
#include "FerrickAwake/KeepAwakeController.h"
#include "FerrickAwake/KeepAwakeSettings.h"
#include "FerrickAwake/TimerKeepAwakeTicker.h"

namespace ferrick::app {

// Members are built in declaration order, so the settings exist before the controller that takes a
// reference to them.
KeepAwakeAssembly::KeepAwakeAssembly(platform::PowerAssertionProviding &assertions, platform::BatteryReading &battery,
                                     awake::AgentActivityReading &agents, platform::LidEnvironmentReading &lid,
                                     platform::DefaultsStore &defaults, std::function<double()> now,
                                     std::unique_ptr<awake::KeepAwakeTicking> ticker)
    : m_settings(std::make_unique<awake::KeepAwakeSettings>(defaults))
    , m_controller(std::make_unique<awake::KeepAwakeController>(assertions, *m_settings, battery, agents, lid,
                                                                std::move(now)))
    , m_ticker(std::move(ticker))
    , m_alive(std::make_shared<KeepAwakeAssembly *>(this))
{
    m_controller->observeSettingsChanges();
    m_menu = std::make_unique<KeepAwakeMenu>(*m_controller);
    m_controller->onChange = [alive = std::weak_ptr<KeepAwakeAssembly *>(m_alive)] {
        if (const auto self = alive.lock())
            (*self)->controllerChanged();
    };
}

KeepAwakeAssembly::~KeepAwakeAssembly()
{
    // Goes first so that a late callback fails its lock and returns instead of entering a
    // half-destroyed object.
    m_alive.reset();
    // Nothing is released here: shutdown() is the one release at the end.
    m_ticker->stop();
}

void KeepAwakeAssembly::controllerChanged()
{
    m_menu->refresh();
    if (m_controller->session().isOff()) {
        if (m_ticker->isRunning())
            m_ticker->stop();
    } else if (!m_ticker->isRunning()) {
        // Reached when no ticker runs, so repeated changes within one session don't restart the
        // interval.
        m_ticker->start(tickSeconds, [alive = std::weak_ptr<KeepAwakeAssembly *>(m_alive)] {
            if (const auto self = alive.lock())
                (*self)->controller().tick();
        });
    }
    changed.emit();
}

void KeepAwakeAssembly::shutdown()
{
    m_controller->shutdown();
    if (m_ticker->isRunning())
        m_ticker->stop();
}

} // namespace ferrick::app

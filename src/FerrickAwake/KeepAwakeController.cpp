/*
 * Keeps the power assertions in m_held in step with a single session: start() picks the session,
 * tick() ends, retries or pauses it, and both take assertions through acquireOrHandleRefusal().
 * The refusal of an assertion comes either at once, when create() gives no id, or later through
 * onRefused. Operations that change state take a snapshot() first and pass it to notifyIfChanged()
 * last, so helpers such as endSession() and handleRefusal() leave notifying to their callers.
 */
#include "FerrickAwake/KeepAwakeController.h"

#include "FerrickAwake/AgentActivity.h"
#include "FerrickAwake/KeepAwakeSettings.h"

#include <algorithm>
#include <cmath>

namespace ferrick::awake {

using platform::AwakeAssertionKind;

KeepAwakeController::KeepAwakeController(platform::PowerAssertionProviding &assertions, KeepAwakeSettings &settings,
                                         platform::BatteryReading &battery, AgentActivityReading &agents,
                                         platform::LidEnvironmentReading &lid, Clock now)
    : m_assertions(assertions)
    , m_settings(settings)
    , m_battery(battery)
    , m_agents(agents)
    , m_lid(lid)
    , m_now(std::move(now))
{
    // The callback holds m_alive only weakly, so a copy of it that runs after the controller is
    // gone does not touch `this`.
    m_assertions.onRefused = [alive = std::weak_ptr<int>(m_alive), this](std::uint32_t id) {
        if (alive.lock())
            refusedLater(id);
    };
}

KeepAwakeController::~KeepAwakeController()
{
    m_assertions.onRefused = nullptr;
}

KeepAwakeController::VisibleState KeepAwakeController::snapshot() const
{
    return {m_session, m_request, m_isHolding, m_lastStop, m_closedLid};
}

// Compares the states before and after, not the steps between: a start() that releases and takes
// assertions again notifies once, and a tick that alters nothing stays silent.
void KeepAwakeController::notifyIfChanged(const VisibleState &before)
{
    if (!(snapshot() == before) && onChange)
        onChange();
}

std::optional<int> KeepAwakeController::batteryCutoffPercent()
{
    const platform::PowerSourceSnapshot power = m_battery.read();
    const int cutoff = m_settings.lowBatteryCutoff();
    // The limit itself counts: with a cut-off of 20, 20 % on battery ends the session and 21 %
    // does not. An unknown percentage never triggers it.
    if (power.onBattery && cutoff != 0 && power.percent && *power.percent <= cutoff)
        return power.percent;
    return std::nullopt;
}

void KeepAwakeController::releaseAll()
{
    // m_held is emptied before the first release, so a refusal reported during the loop finds no
    // matching id in refusedLater().
    const std::map<AwakeAssertionKind, std::uint32_t> taken = std::exchange(m_held, {});
    m_isHolding = false;
    for (const auto &[kind, id] : taken)
        m_assertions.release(id);
}

// False only when a needed display assertion was refused; m_held is then unchanged. When the
// setting and m_held already agree, nothing is requested.
bool KeepAwakeController::synchronizeDisplay()
{
    const auto held = m_held.find(AwakeAssertionKind::PreventIdleDisplaySleep);
    if (m_settings.keepsDisplayOn() && held == m_held.end()) {
        const std::optional<std::uint32_t> id =
            m_assertions.create(AwakeAssertionKind::PreventIdleDisplaySleep, displayReason);
        if (!id)
            return false;
        m_held[AwakeAssertionKind::PreventIdleDisplaySleep] = *id;
    } else if (!m_settings.keepsDisplayOn() && held != m_held.end()) {
        const std::uint32_t id = held->second;
        m_held.erase(held);
        m_assertions.release(id);
    }
    return true;
}

// Can run at every tick, because it requests only what is missing. The system assertion comes
// first; if the display one is then refused, handleRefusal() gives both up.
void KeepAwakeController::acquireOrHandleRefusal()
{
    if (!m_held.contains(AwakeAssertionKind::PreventIdleSystemSleep)) {
        const std::optional<std::uint32_t> id =
            m_assertions.create(AwakeAssertionKind::PreventIdleSystemSleep, systemReason);
        if (!id) {
            handleRefusal();
            return;
        }
        m_held[AwakeAssertionKind::PreventIdleSystemSleep] = *id;
        // Follows the system assertion alone; gaining or losing the display assertion does not
        // change it.
        m_isHolding = true;
    }
    if (!synchronizeDisplay())
        handleRefusal();
}

void KeepAwakeController::handleRefusal()
{
    releaseAll();
    // A session that waits for the agents stays and tries again at the next tick.
    if (m_session.kind != KeepAwakeSession::Kind::WhileAgentsWork) {
        m_session = {};
        m_request.reset();
    }
    // Also set while a waiting session goes on, so a stop reason can be present although the
    // session is not off. It stays until start() clears it or another reason replaces it.
    m_lastStop = KeepAwakeStopReason{KeepAwakeStopReason::Kind::SystemRefused, 0};
}

void KeepAwakeController::endSession(KeepAwakeStopReason reason)
{
    releaseAll();
    m_session = {};
    m_request.reset();
    m_lastStop = reason;
}

void KeepAwakeController::start(const KeepAwakeRequest &request)
{
    const VisibleState before = snapshot();
    // The old session goes before the battery check, so a start turned down for low battery leaves
    // the controller off instead of resuming what ran before.
    releaseAll();
    m_session = {};
    m_request.reset();
    m_lastStop.reset();
    if (const std::optional<int> percent = batteryCutoffPercent()) {
        m_lastStop = KeepAwakeStopReason{KeepAwakeStopReason::Kind::BatteryLow, *percent};
        notifyIfChanged(before);
        return;
    }
    m_request = request;
    const double t = m_now();
    switch (request.kind) {
    case KeepAwakeRequest::Kind::Duration:
        // The session stores the end, while m_request keeps the length: 3600 s started at 1000
        // gives until = 4600.
        m_session = {KeepAwakeSession::Kind::Until, t + request.seconds};
        break;
    case KeepAwakeRequest::Kind::Indefinitely:
        m_session = {KeepAwakeSession::Kind::Indefinitely, 0};
        break;
    case KeepAwakeRequest::Kind::WhileAgentsWork:
        m_session = {KeepAwakeSession::Kind::WhileAgentsWork, 0};
        break;
    }
    m_closedLid = ClosedLidReadiness::evaluate(m_lid.read());
    // With no agent at work the session starts out holding nothing, and a later tick() takes the
    // assertions.
    if (request.kind != KeepAwakeRequest::Kind::WhileAgentsWork || m_agents.isWorking(t))
        acquireOrHandleRefusal();
    notifyIfChanged(before);
}

void KeepAwakeController::stop()
{
    // Returning here keeps an earlier reason such as TimerEnded from being replaced by
    // UserTurnedOff.
    if (m_session.isOff())
        return;
    const VisibleState before = snapshot();
    endSession({KeepAwakeStopReason::Kind::UserTurnedOff, 0});
    notifyIfChanged(before);
}

void KeepAwakeController::tick()
{
    if (m_session.isOff())
        return;
    const VisibleState before = snapshot();
    m_closedLid = ClosedLidReadiness::evaluate(m_lid.read());
    const double t = m_now();
    // The timer is checked before the battery, so TimerEnded wins when both apply. The end is
    // noticed only at a tick: with until = 4600 and ticks at 4598 and 4603, the session ends at
    // 4603.
    if (m_session.kind == KeepAwakeSession::Kind::Until && t >= m_session.until) {
        endSession({KeepAwakeStopReason::Kind::TimerEnded, 0});
    } else if (const std::optional<int> percent = batteryCutoffPercent()) {
        endSession({KeepAwakeStopReason::Kind::BatteryLow, *percent});
    } else if (m_session.kind == KeepAwakeSession::Kind::WhileAgentsWork) {
        if (m_agents.isWorking(t))
            acquireOrHandleRefusal();
        else
            releaseAll();
    } else {
        // Usually finds everything held. After a display refusal that left the session running,
        // this is the second request, and another refusal ends the session.
        acquireOrHandleRefusal();
    }
    notifyIfChanged(before);
}

void KeepAwakeController::shutdown()
{
    const VisibleState before = snapshot();
    releaseAll();
    m_session = {};
    m_request.reset();
    notifyIfChanged(before);
}

void KeepAwakeController::observeSettingsChanges()
{
    // The destructor does not clear this callback, so the weak m_alive is what stops a later
    // settings change from reaching a destroyed controller.
    m_settings.onChanged = [alive = std::weak_ptr<int>(m_alive), this] {
        if (alive.lock())
            settingsChanged();
    };
}

void KeepAwakeController::settingsChanged()
{
    if (!m_isHolding)
        return;
    const VisibleState before = snapshot();
    // Unlike an acquisition, a refused display assertion here keeps the system
    // assertion and the session; the next tick ends a timed session.
    const auto had = m_held.find(AwakeAssertionKind::PreventIdleDisplaySleep);
    // The id is copied because synchronizeDisplay() may erase the entry that `had` points to.
    const std::optional<std::uint32_t> heldBefore = had == m_held.end() ? std::nullopt : std::optional(had->second);
    if (!synchronizeDisplay())
        m_lastStop = KeepAwakeStopReason{KeepAwakeStopReason::Kind::SystemRefused, 0};
    const auto has = m_held.find(AwakeAssertionKind::PreventIdleDisplaySleep);
    // A different id means the assertion was made just now. If none was held and 7 is created, 7
    // is remembered, and its later refusal spares the session in refusedLater().
    if (has != m_held.end() && has->second != heldBefore)
        m_displayFromSettings = has->second;
    notifyIfChanged(before);
}

void KeepAwakeController::refusedLater(std::uint32_t id)
{
    const auto held = std::find_if(m_held.begin(), m_held.end(), [id](const auto &entry) { return entry.second == id; });
    if (held == m_held.end())
        return;
    const VisibleState before = snapshot();
    const AwakeAssertionKind kind = held->first;
    // The assertion holds nothing any more: it is not released again.
    m_held.erase(held);
    if (kind == AwakeAssertionKind::PreventIdleDisplaySleep && m_displayFromSettings == id) {
        // As a refusal when the setting changed: the session and the system
        // assertion stay; the next tick asks again and ends a refused session.
        m_displayFromSettings.reset();
        m_lastStop = KeepAwakeStopReason{KeepAwakeStopReason::Kind::SystemRefused, 0};
    } else {
        // As a refusal while acquiring.
        handleRefusal();
    }
    notifyIfChanged(before);
}

void KeepAwakeController::refreshEnvironment()
{
    const VisibleState before = snapshot();
    // tick() returns early while off, so this is how the lid state gets updated without a session.
    m_closedLid = ClosedLidReadiness::evaluate(m_lid.read());
    notifyIfChanged(before);
}

std::optional<double> KeepAwakeController::secondsRemaining() const
{
    if (m_session.kind != KeepAwakeSession::Kind::Until)
        return std::nullopt;
    const double left = m_session.until - m_now();
    // Between the end time and the tick that notices it the difference is negative, so it is
    // reported as 0.
    return std::isnan(left) || left < 0 ? 0.0 : left;
}

} // namespace ferrick::awake

#include "FerrickCalendar/PomodoroPhaseNotificationPreference.h"

#include "FerrickCalendar/PomodoroPhaseNotificationCenter.h"
#include "Platform/DefaultsStore.h"

namespace ferrick::calendar {

PomodoroPhaseNotificationPreference::PomodoroPhaseNotificationPreference(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
    , m_isEnabled(defaults.boolValue(key).value_or(false))
{
}

void PomodoroPhaseNotificationPreference::update(bool enabled, bool denied)
{
    m_isEnabled.set(enabled);
    m_deniedBySystem.set(denied);
    m_defaults.setValue(key, enabled);
}

void PomodoroPhaseNotificationPreference::setEnabled(bool on, PomodoroPhaseNotificationCenter &authorizer,
                                                     Completion completion)
{
    const qint64 revision = ++m_revision;
    if (!on) {
        update(false, false);
        if (completion)
            completion(isEnabled(), deniedBySystem());
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    authorizer.requestAuthorization([this, alive, revision, completion](bool granted) {
        if (!alive.lock() || m_revision != revision)
            return;
        update(granted, !granted);
        if (completion)
            completion(isEnabled(), deniedBySystem());
    });
}

void PomodoroPhaseNotificationPreference::refresh(PomodoroPhaseNotificationCenter &authorizer, Completion completion)
{
    if (!isEnabled()) {
        if (completion)
            completion(false, deniedBySystem());
        return;
    }
    const qint64 revision = ++m_revision;
    std::weak_ptr<bool> alive = m_alive;
    authorizer.authorization([this, alive, revision, completion](PomodoroNotificationAuthorization state) {
        if (!alive.lock() || m_revision != revision)
            return;
        update(state == PomodoroNotificationAuthorization::authorized,
               state == PomodoroNotificationAuthorization::denied);
        if (completion)
            completion(isEnabled(), deniedBySystem());
    });
}

} // namespace ferrick::calendar

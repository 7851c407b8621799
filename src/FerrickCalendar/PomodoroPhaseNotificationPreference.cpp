/*
 * Keeps the stored on/off choice for phase notifications in step with what the notification
 * service permits. setEnabled() asks for permission and refresh() checks it again; answers arrive
 * later and pass through take() or update(), which set the flags and write the choice. Both share
 * m_revision, so an answer overtaken by a newer request is dropped, along with its completion.
 */
#include "FerrickCalendar/PomodoroPhaseNotificationPreference.h"

#include "FerrickCalendar/PomodoroPhaseNotificationCenter.h"
#include "Platform/DefaultsStore.h"
#include "Platform/UserNotificationCenter.h"

namespace ferrick::calendar {

PomodoroPhaseNotificationPreference::PomodoroPhaseNotificationPreference(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
    , m_isEnabled(defaults.boolValue(key).value_or(false))
{
}

void PomodoroPhaseNotificationPreference::update(bool enabled, bool denied)
{
    // Cleared here because an outcome that comes this way is not about a missing service; take()
    // sets the flag itself.
    m_noService.set(false);
    m_isEnabled.set(enabled);
    m_deniedBySystem.set(denied);
    m_defaults.setValue(key, enabled);
}

void PomodoroPhaseNotificationPreference::take(PomodoroNotificationAuthorization state)
{
    if (state == PomodoroNotificationAuthorization::unavailable) {
        // Nobody refused: the person's choice stands (on) and is written as
        // it is; what is missing is named until a service answers.
        m_isEnabled.set(true);
        m_deniedBySystem.set(false);
        m_defaults.setValue(key, true);
        m_noService.set(true);
        return;
    }
    // An answer that is neither authorized nor denied turns the choice off without reporting a
    // refusal.
    update(state == PomodoroNotificationAuthorization::authorized, state == PomodoroNotificationAuthorization::denied);
}

void PomodoroPhaseNotificationPreference::setEnabled(bool on, PomodoroPhaseNotificationCenter &authorizer,
                                                     Completion completion)
{
    // Counted up for switching off too, so a permission answer still on its way cannot switch
    // notifications on again.
    const qint64 revision = ++m_revision;
    if (!on) {
        update(false, false);
        if (completion)
            completion(isEnabled(), deniedBySystem());
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    // The authorizer is captured by reference for the second question, so it must still exist when
    // this answer arrives.
    authorizer.requestAuthorization([this, alive, revision, completion, &authorizer](bool granted) {
        if (!alive.lock() || m_revision != revision)
            return;
        if (granted) {
            update(true, false);
            if (completion)
                completion(isEnabled(), deniedBySystem());
            return;
        }
        // Refused: a refusal of the desktop's, or no service to ask?
        authorizer.authorization([this, alive, revision, completion](PomodoroNotificationAuthorization state) {
            // Checked again because the person may have changed the choice between the two
            // answers.
            if (!alive.lock() || m_revision != revision)
                return;
            if (state == PomodoroNotificationAuthorization::unavailable)
                take(state);
            else
                update(false, true);
            if (completion)
                completion(isEnabled(), deniedBySystem());
        });
    });
}

void PomodoroPhaseNotificationPreference::refresh(PomodoroPhaseNotificationCenter &authorizer, Completion completion)
{
    // While off, nothing is asked, so a permission granted elsewhere does not switch notifications
    // on. The revision stays as it is, which lets a pending setEnabled(true) still finish.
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
        take(state);
        if (completion)
            completion(isEnabled(), deniedBySystem());
    });
}

} // namespace ferrick::calendar

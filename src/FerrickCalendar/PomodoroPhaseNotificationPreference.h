#pragma once

#include "FerrickCore/Observable.h"

#include <QString>

#include <functional>
#include <memory>

namespace ferrick::platform {
class DefaultsStore;
enum class NotificationAuthorization;
}

namespace ferrick::calendar {

class PomodoroPhaseNotificationCenter;
using PomodoroNotificationAuthorization = platform::NotificationAuthorization;

/// Whether phase-end notifications are wanted and allowed ("ferrick.pomodoro
/// .notifyPhaseEnd"), whether the system refused them the last time it was
/// asked, and whether no notification service answered then (both kept in
/// memory only). A missing service refuses nothing: the switch stays as the
/// person set it, and notifications show again once a service answers. Only
/// the newest request or refresh takes effect. Main thread only.
class PomodoroPhaseNotificationPreference
{
public:
    static inline const QString key = QStringLiteral("ferrick.pomodoro.notifyPhaseEnd");
    using Completion = std::function<void(bool isEnabled, bool deniedBySystem)>;

    explicit PomodoroPhaseNotificationPreference(platform::DefaultsStore &defaults);
    PomodoroPhaseNotificationPreference(const PomodoroPhaseNotificationPreference &) = delete;
    PomodoroPhaseNotificationPreference &operator=(const PomodoroPhaseNotificationPreference &) = delete;

    bool isEnabled() const { return m_isEnabled.value(); }
    bool deniedBySystem() const { return m_deniedBySystem.value(); }
    bool noService() const { return m_noService.value(); }
    /// Change the field in memory (observers hear of a real change); nothing is written.
    void setIsEnabled(bool value) { m_isEnabled.set(value); }
    void setDeniedBySystem(bool value) { m_deniedBySystem.set(value); }
    [[nodiscard]] core::Subscription observeIsEnabled(std::function<void(const bool &)> handler)
    {
        return m_isEnabled.observe(std::move(handler));
    }
    [[nodiscard]] core::Subscription observeDeniedBySystem(std::function<void(const bool &)> handler)
    {
        return m_deniedBySystem.observe(std::move(handler));
    }
    [[nodiscard]] core::Subscription observeNoService(std::function<void(const bool &)> handler)
    {
        return m_noService.observe(std::move(handler));
    }

    /// On: asks the authoriser and turns on when it grants; refused, it reads
    /// why: denied turns off and marks it, no service turns on all the same
    /// (marked as such). Off: at once, neither mark.
    void setEnabled(bool on, PomodoroPhaseNotificationCenter &authorizer, Completion completion = {});
    /// While on: re-reads the authorisation (authorised stays on, no service
    /// stays on and is marked, denied turns off and is marked, not determined
    /// turns off). While off the authoriser is not asked.
    void refresh(PomodoroPhaseNotificationCenter &authorizer, Completion completion = {});

private:
    void update(bool enabled, bool denied);
    /// Applies an authorisation state read while on.
    void take(PomodoroNotificationAuthorization state);

    platform::DefaultsStore &m_defaults;
    core::Observable<bool> m_isEnabled;
    core::Observable<bool> m_deniedBySystem{false};
    core::Observable<bool> m_noService{false};
    qint64 m_revision = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ferrick::calendar

#pragma once

#include "FerrickCore/Observable.h"

#include <QString>

#include <functional>
#include <memory>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::calendar {

class PomodoroPhaseNotificationCenter;

/// Whether phase-end notifications are wanted and allowed ("ferrick.pomodoro
/// .notifyPhaseEnd"), and whether the system refused them the last time it was
/// asked (kept in memory only). Only the newest request or refresh takes
/// effect. Main thread only.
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

    /// On: asks the authoriser and turns on only when it grants (denied when
    /// it refuses). Off: at once, not denied.
    void setEnabled(bool on, PomodoroPhaseNotificationCenter &authorizer, Completion completion = {});
    /// While on: re-reads the authorisation (authorised stays on, anything
    /// else turns off; denied marks it). While off the authoriser is not asked.
    void refresh(PomodoroPhaseNotificationCenter &authorizer, Completion completion = {});

private:
    void update(bool enabled, bool denied);

    platform::DefaultsStore &m_defaults;
    core::Observable<bool> m_isEnabled;
    core::Observable<bool> m_deniedBySystem{false};
    qint64 m_revision = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ferrick::calendar

#pragma once

#include "FerrickCore/Observable.h"

#include <QString>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::calendar {

/// The focus timer's stored work length (60 … 10800 s) and whether the timer
/// goes idle when a break ends. A stored length that is not a number loads
/// as 1500 s; one outside the range loads clamped. Main thread only.
class PomodoroDurationPreference
{
public:
    static inline const QString durationKey = QStringLiteral("ferrick.pomodoro.durationSeconds");
    static inline const QString stopAfterRestKey = QStringLiteral("ferrick.pomodoro.stopAfterRest");
    static constexpr double defaultDuration = 1500;
    static constexpr double minimum = 60;
    static constexpr double maximum = 10800;

    explicit PomodoroDurationPreference(platform::DefaultsStore &defaults);
    PomodoroDurationPreference(const PomodoroDurationPreference &) = delete;
    PomodoroDurationPreference &operator=(const PomodoroDurationPreference &) = delete;

    /// At most 60 gives 60, above 10800 gives 10800 (not a number gives 60).
    static double clamp(double seconds);

    double durationSeconds() const { return m_durationSeconds.value(); }
    bool stopAfterRest() const { return m_stopAfterRest.value(); }
    core::Observable<double> &durationObservable() { return m_durationSeconds; }
    core::Observable<bool> &stopAfterRestObservable() { return m_stopAfterRest; }

    /// Stores the clamped length (written every time).
    void setDuration(double seconds);
    /// Stores the choice (written every time).
    void setStopAfterRest(bool value);

private:
    platform::DefaultsStore &m_defaults;
    core::Observable<double> m_durationSeconds;
    core::Observable<bool> m_stopAfterRest;
};

} // namespace ferrick::calendar

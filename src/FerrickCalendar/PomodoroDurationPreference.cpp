/*
 * Loads the timer's work length and stop-after-rest choice from the defaults store, keeps them
 * observable, and writes each change back.
 */
#include "FerrickCalendar/PomodoroDurationPreference.h"

#include "Platform/DefaultsStore.h"

#include <cmath>

namespace ferrick::calendar {

PomodoroDurationPreference::PomodoroDurationPreference(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
    , m_durationSeconds(clamp(defaults.doubleValue(durationKey).value_or(defaultDuration)))
    , m_stopAfterRest(defaults.boolValue(stopAfterRestKey).value_or(false))
{
}

double PomodoroDurationPreference::clamp(double seconds)
{
    // NaN fails every comparison, so without its own test it would fall through to the last
    // return.
    if (std::isnan(seconds) || seconds <= minimum)
        return minimum;
    if (seconds > maximum)
        return maximum;
    return seconds;
}

void PomodoroDurationPreference::setDuration(double seconds)
{
    // Clamping comes first, so the observable and the store receive the same value.
    m_durationSeconds.set(clamp(seconds));
    m_defaults.setValue(durationKey, m_durationSeconds.value());
}

void PomodoroDurationPreference::setStopAfterRest(bool value)
{
    m_stopAfterRest.set(value);
    m_defaults.setValue(stopAfterRestKey, value);
}

} // namespace ferrick::calendar

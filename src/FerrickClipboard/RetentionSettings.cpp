/*
 * Loads a day count from the defaults store, keeps it in memory and turns it into a cutoff time. A
 * change reaches observers before it is written to the store, so a handler that reads days() sees
 * the new count already.
 */
#include "FerrickClipboard/RetentionSettings.h"

#include "Platform/DefaultsStore.h"

namespace ferrick::clipboard {

namespace {
constexpr double secondsPerDay = 86400.0;
}

RetentionSettings::RetentionSettings(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
    , m_days(defaults.integerValue(defaultsKey()).value_or(defaultDays))
{
}

void RetentionSettings::setDays(qint64 days)
{
    const bool changedValue = days != m_days;
    m_days = days;
    if (changedValue)
        m_changed.emit();
    m_defaults.setValue(defaultsKey(), QVariant::fromValue(days));
    if (m_onDaysChanged)
        m_onDaysChanged();
}

void RetentionSettings::setOnDaysChanged(std::function<void()> listener)
{
    m_onDaysChanged = std::move(listener);
    // Emitted unconditionally, since two std::function values cannot be compared.
    m_changed.emit();
}

std::optional<double> RetentionSettings::cutoff(double from) const
{
    if (m_days < 1)
        return std::nullopt;
    // With 7 days, the result is `from` minus 604800 seconds.
    return from - double(m_days) * secondsPerDay;
}

} // namespace ferrick::clipboard

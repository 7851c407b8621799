#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::clipboard {

/// How long unpinned clipboard history is kept: a number of days, or forever
/// (0 or less). Persisted under "ferrick.retentionDays". Main thread only.
class RetentionSettings
{
public:
    static constexpr qint64 defaultDays = 30;
    /// The choices the settings page offers: 1 day, 7 days, 30 days, forever.
    static constexpr std::array<qint64, 4> options = {1, 7, 30, 0};
    static QString defaultsKey() { return QStringLiteral("ferrick.retentionDays"); }

    /// Reads the stored days: an integer, or a number that is exactly one, is
    /// taken as it is (not clamped); anything else (absent, text, fractional)
    /// gives 30. Writes nothing.
    explicit RetentionSettings(platform::DefaultsStore &defaults);
    RetentionSettings(const RetentionSettings &) = delete;
    RetentionSettings &operator=(const RetentionSettings &) = delete;

    qint64 days() const { return m_days; }
    /// Stores the value (telling observers only when it changed), writes it to
    /// the defaults and runs onDaysChanged, in that order; the last two even
    /// when the value is unchanged.
    void setDays(qint64 days);

    const std::function<void()> &onDaysChanged() const { return m_onDaysChanged; }
    /// Replaces the listener and tells observers.
    void setOnDaysChanged(std::function<void()> listener);

    /// `from` minus days × 86400 seconds when days is 1 or more; none (keep
    /// forever) otherwise. Computed in floating point, so an absurd stored day
    /// count gives a date far in the past instead of overflowing into the future.
    std::optional<double> cutoff(double from) const;

    /// Told after days or onDaysChanged changed.
    core::Signal<> &changed() { return m_changed; }

private:
    platform::DefaultsStore &m_defaults;
    qint64 m_days = defaultDays;
    std::function<void()> m_onDaysChanged;
    core::Signal<> m_changed;
};

} // namespace ferrick::clipboard

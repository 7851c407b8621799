/*
 * Holds calendar settings in memory and copies each change to the defaults store, which is read
 * only at construction. The store is kept by reference and must outlive these objects. The undo
 * record here is not stored; it only words its own description.
 */
#include "FerrickCalendar/CalendarPreferences.h"

#include "Platform/DefaultsStore.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace ferrick::calendar {

CalendarVisibilityPreference::CalendarVisibilityPreference(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
{
    if (const auto stored = defaults.stringArrayValue(key))
        m_hidden = QSet<QString>(stored->begin(), stored->end());
}

void CalendarVisibilityPreference::setHiddenCalendarIdentifiers(const QSet<QString> &hidden)
{
    const bool changed = hidden != m_hidden;
    m_hidden = hidden;
    writeThrough();
    if (changed)
        m_changed.emit();
}

void CalendarVisibilityPreference::insert(const QString &id)
{
    m_hidden.insert(id);
    writeThrough();
    m_changed.emit();
}

void CalendarVisibilityPreference::remove(const QString &id)
{
    m_hidden.remove(id);
    writeThrough();
    m_changed.emit();
}

void CalendarVisibilityPreference::writeThrough()
{
    // An empty set removes the key, which the next start reads as none hidden.
    if (m_hidden.isEmpty()) {
        m_defaults.removeValue(key);
        return;
    }
    QStringList ids(m_hidden.begin(), m_hidden.end());
    // A set has no fixed order; sorting makes equal sets store the same list.
    ids.sort();
    m_defaults.setValue(key, ids);
}

CalendarWritePreference::CalendarWritePreference(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
{
    // Going through the setter also writes back: a reading without a value removes the key.
    setSelectedCalendarIdentifier(defaults.stringValue(key));
}

void CalendarWritePreference::setSelectedCalendarIdentifier(const std::optional<QString> &id)
{
    const bool changed = id != m_selected;
    m_selected = id;
    if (m_selected)
        m_defaults.setValue(key, *m_selected);
    else
        m_defaults.removeValue(key);
    if (changed)
        m_changed.emit();
}

QString CalendarWriteUndo::description() const
{
    // Whole hours are worded as hours, all else as minutes: 7200 gives "2 hours later", -5400
    // gives "90 minutes earlier".
    const qint64 minutes = std::llround(std::abs(offset) / 60.0);
    QString amount;
    if (minutes >= 60 && minutes % 60 == 0) {
        const qint64 hours = minutes / 60;
        amount = QString::number(hours) + QStringLiteral(" hour") + (hours == 1 ? QString() : QStringLiteral("s"));
    } else {
        amount = QString::number(minutes) + QStringLiteral(" minute") + (minutes == 1 ? QString() : QStringLiteral("s"));
    }
    amount += offset < 0 ? QStringLiteral(" earlier") : QStringLiteral(" later");
    return QStringLiteral("Moved \u201C") + title + QStringLiteral("\u201D ") + amount;
}

CalendarSwitchPreference::CalendarSwitchPreference(platform::DefaultsStore &defaults, QString key)
    : m_defaults(defaults)
    , m_key(std::move(key))
    , m_enabled(defaults.boolValue(m_key).value_or(false))
{
}

void CalendarSwitchPreference::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // Observers run before the store is written, so they must read isEnabled rather than the
    // stored value.
    m_changed.emit();
    m_defaults.setValue(m_key, enabled);
    if (onChange)
        onChange();
}

} // namespace ferrick::calendar

#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::calendar {

/// The calendars whose events the hub does not show, under
/// "ferrick.calendar.hiddenIdentifiers" (an array of texts; anything else reads
/// as none hidden and is left until the next write).
class CalendarVisibilityPreference final
{
public:
    static inline const QString key = QStringLiteral("ferrick.calendar.hiddenIdentifiers");

    explicit CalendarVisibilityPreference(platform::DefaultsStore &defaults);

    const QSet<QString> &hiddenCalendarIdentifiers() const { return m_hidden; }
    /// Writes through; tells the observers only of a different set.
    void setHiddenCalendarIdentifiers(const QSet<QString> &hidden);
    /// In-place change: always writes through and tells the observers.
    void insert(const QString &id);
    void remove(const QString &id);

    [[nodiscard]] core::Subscription observe(std::function<void()> handler) { return m_changed.connect(std::move(handler)); }

private:
    void writeThrough();

    platform::DefaultsStore &m_defaults;
    QSet<QString> m_hidden;
    core::Signal<> m_changed;
};

/// The calendar quick add writes into, under "ferrick.calendar.selectedIdentifier"
/// (absent: the default calendar). Every assignment writes through.
class CalendarWritePreference final
{
public:
    static inline const QString key = QStringLiteral("ferrick.calendar.selectedIdentifier");

    explicit CalendarWritePreference(platform::DefaultsStore &defaults);

    const std::optional<QString> &selectedCalendarIdentifier() const { return m_selected; }
    void setSelectedCalendarIdentifier(const std::optional<QString> &id);

    [[nodiscard]] core::Subscription observe(std::function<void()> handler) { return m_changed.connect(std::move(handler)); }

private:
    platform::DefaultsStore &m_defaults;
    std::optional<QString> m_selected;
    core::Signal<> m_changed;
};

/// The last move of an event, while it can be undone.
struct CalendarWriteUndo {
    QString identifier;
    QString title;
    double previousStart = 0;
    double newStart = 0;
    double offset = 0;

    /// "Moved “Standup” 1 hour later".
    QString description() const;
    bool operator==(const CalendarWriteUndo &) const = default;
};

/// An on/off switch kept under one defaults key (absent: off), with a callback
/// after each change. The meeting indicator and call mode each have one.
class CalendarSwitchPreference final
{
public:
    static inline const QString meetingIndicatorKey = QStringLiteral("ferrick.calendar.meetingIndicator");
    static inline const QString callModeKey = QStringLiteral("ferrick.calendar.callMode");

    CalendarSwitchPreference(platform::DefaultsStore &defaults, QString key);

    const QString &key() const { return m_key; }
    bool isEnabled() const { return m_enabled; }
    /// Setting the value it holds does nothing; another value is told to the
    /// observers, written, and then `onChange` runs.
    void setEnabled(bool enabled);
    std::function<void()> onChange;

    [[nodiscard]] core::Subscription observe(std::function<void()> handler) { return m_changed.connect(std::move(handler)); }

private:
    platform::DefaultsStore &m_defaults;
    QString m_key;
    bool m_enabled = false;
    core::Signal<> m_changed;
};

} // namespace ferrick::calendar

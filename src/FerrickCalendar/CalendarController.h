#pragma once

#include "FerrickCalendar/CalendarEvent.h"
#include "FerrickCalendar/CalendarPreferences.h"
#include "FerrickCoreTypes/Signal.h"

#include <QSet>

#include <memory>

namespace ferrick::calendar {

/// The one model of today's calendar: the visible events, whether access is
/// granted, the last move while it can be undone and the message of the last
/// failed write. It never loads by itself; the shell, the Focus tab and the
/// features that read it reload it. Writes complete later (the store is a bus
/// service); each reports its outcome to an optional callback. While a write
/// of an event is unanswered, another write of that event is refused with a
/// message. Main thread.
class CalendarController final
{
public:
    static inline const QString noWriterMessage = QStringLiteral("This build has no calendar writer.");

    CalendarController(std::shared_ptr<CalendarReading> reader, std::shared_ptr<CalendarWriting> writer,
                       std::shared_ptr<CalendarURLOpening> opener, std::shared_ptr<CalendarWritePreference> preference,
                       std::shared_ptr<CalendarVisibilityPreference> visibility);
    ~CalendarController();
    CalendarController(const CalendarController &) = delete;
    CalendarController &operator=(const CalendarController &) = delete;

    const QList<CalendarEvent> &events() const { return m_events; }
    bool hasAccess() const { return m_hasAccess; }
    const std::optional<CalendarWriteUndo> &pendingUndo() const { return m_pendingUndo; }
    const std::optional<QString> &lastWriteError() const { return m_lastWriteError; }
    bool reloadSuppressed() const { return m_reloadSuppressed; }

    bool canWrite() const;
    /// The store's reason that no calendar can be read (none while one can).
    std::optional<QString> unavailableReason() const { return m_reader->unavailableReason(); }
    QList<CalendarInfo> allCalendars() const;
    QList<WritableCalendarInfo> writableCalendars() const;
    std::optional<QString> selectedCalendarIdentifier() const;
    void setSelectedCalendarIdentifier(const std::optional<QString> &id);

    /// Reads today's events when access is granted; without access an earlier list stays.
    void loadIfAuthorized();
    /// Re-reads unless access was never found or the reload is suppressed.
    void refresh();
    void requestAccessAndLoad();
    void setReloadSuppressed(bool suppressed);

    bool isCalendarHidden(const QString &id) const;
    /// Changes the hidden set; the events follow at the next load.
    void setCalendarHidden(const QString &id, bool hidden);

    using Done = std::function<void(bool)>;
    void addEvent(const QString &title, double start, double duration, Done done = {});
    void shiftEvent(const CalendarEvent &event, double offset, Done done = {});
    void undoLastShift(Done done = {});
    void dismissUndo();

    void openInCalendar(const CalendarEvent &event);
    void joinMeeting(const CalendarEvent &event, double now);

    /// Tells after any observable value changed (events, access, undo, error,
    /// suppression, hidden calendars, chosen calendar).
    [[nodiscard]] core::Subscription observe(std::function<void()> handler) { return m_changed.connect(std::move(handler)); }

private:
    void assignEvents(QList<CalendarEvent> events);
    void setHasAccess(bool value);
    void setPendingUndo(std::optional<CalendarWriteUndo> undo);
    void setLastWriteError(std::optional<QString> error);
    QList<CalendarEvent> visible(QList<CalendarEvent> events) const;
    /// Refuses (with the message and `done(false)`) a write of an event that
    /// has one in flight already; `key` names the event.
    bool refuseWhileInFlight(const QString &key, const QString &title, const Done &done);
    /// The calendar's title, for messages.
    QString calendarTitle(const QString &id) const;
    /// A callback that runs `f` only while this controller exists.
    template<typename F>
    auto whileAlive(F f)
    {
        return [alive = std::weak_ptr<void>(m_alive), this, f](auto &&...args) {
            if (alive.lock())
                f(std::forward<decltype(args)>(args)...);
        };
    }

    std::shared_ptr<CalendarReading> m_reader;
    std::shared_ptr<CalendarWriting> m_writer;
    std::shared_ptr<CalendarURLOpening> m_opener;
    std::shared_ptr<CalendarWritePreference> m_preference;
    std::shared_ptr<CalendarVisibilityPreference> m_visibility;
    QList<CalendarEvent> m_events;
    bool m_hasAccess = false;
    std::optional<CalendarWriteUndo> m_pendingUndo;
    std::optional<QString> m_lastWriteError;
    bool m_reloadSuppressed = false;
    /// The events with a write not yet answered (an added one by its title,
    /// start and length; a moved one by its identifier).
    QSet<QString> m_inFlight;
    core::Signal<> m_changed;
    core::Subscription m_preferenceSubscription;
    core::Subscription m_visibilitySubscription;
    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
};

/// Whatever should make the calendar be read again: the store changed, the
/// computer woke, the clock or the time zone was set, midnight passed.
class CalendarChangeSource
{
public:
    virtual ~CalendarChangeSource() = default;
    /// `handler` runs on the main thread once per change.
    [[nodiscard]] virtual core::Subscription observeChanges(std::function<void()> handler) = 0;
};

/// Calls `onChange` for every change of its source until it is destroyed.
class CalendarChangeTriggers final
{
public:
    CalendarChangeTriggers(CalendarChangeSource &source, std::function<void()> onChange)
        : m_subscription(source.observeChanges(std::move(onChange)))
    {
    }

private:
    core::Subscription m_subscription;
};

} // namespace ferrick::calendar

/*
 * Keeps today's events, the access flag, the pending undo and the last write error, and tells
 * observers when one of them changes. A load passes the reader's events through the
 * hidden-calendar filter before storing them. A write is checked, entered in m_inFlight under a
 * key and handed to the writer; its answer removes the key, sets or clears the error and, on
 * success, reloads. The private setters compare first, assign and then emit, so handlers read the
 * new value and equal values stay silent. Only the writer may be null; the other collaborators are
 * used unchecked.
 */
#include "FerrickCalendar/CalendarController.h"

#include "FerrickCalendar/CalendarEventFormatter.h"
#include "FerrickCalendar/MeetingIndicator.h"

namespace ferrick::calendar {

CalendarController::CalendarController(std::shared_ptr<CalendarReading> reader, std::shared_ptr<CalendarWriting> writer,
                                       std::shared_ptr<CalendarURLOpening> opener,
                                       std::shared_ptr<CalendarWritePreference> preference,
                                       std::shared_ptr<CalendarVisibilityPreference> visibility)
    : m_reader(std::move(reader))
    , m_writer(std::move(writer))
    , m_opener(std::move(opener))
    , m_preference(std::move(preference))
    , m_visibility(std::move(visibility))
{
    // Passes preference changes on to this controller's observers. The events are not filtered
    // again here, so a changed hidden set shows only after the next load.
    m_preferenceSubscription = m_preference->observe([this] { m_changed.emit(); });
    m_visibilitySubscription = m_visibility->observe([this] { m_changed.emit(); });
}

// Members go in reverse order of declaration, so m_alive expires first and a late writer or reader
// answer no longer touches the rest. The subscriptions then end before m_changed does.
CalendarController::~CalendarController() = default;

bool CalendarController::canWrite() const
{
    return m_writer && m_writer->canWrite();
}

QList<CalendarInfo> CalendarController::allCalendars() const
{
    return m_reader->allCalendars();
}

QList<WritableCalendarInfo> CalendarController::writableCalendars() const
{
    return m_writer ? m_writer->writableCalendars() : QList<WritableCalendarInfo>{};
}

std::optional<QString> CalendarController::selectedCalendarIdentifier() const
{
    return m_preference->selectedCalendarIdentifier();
}

void CalendarController::setSelectedCalendarIdentifier(const std::optional<QString> &id)
{
    m_preference->setSelectedCalendarIdentifier(id);
}

void CalendarController::loadIfAuthorized()
{
    // Without authorization nothing changes, so m_hasAccess keeps an earlier true. Suppression is
    // not consulted either: a finished write reloads through here even while refresh is held back.
    if (!m_reader->isAuthorized())
        return;
    setHasAccess(true);
    assignEvents(visible(m_reader->todaysEvents()));
}

void CalendarController::refresh()
{
    if (!m_hasAccess || m_reloadSuppressed)
        return;
    assignEvents(visible(m_reader->todaysEvents()));
}

void CalendarController::requestAccessAndLoad()
{
    // The answer may come after this controller is gone; whileAlive then drops it. A refusal
    // leaves the flag and the events as they were.
    m_reader->requestAccess(whileAlive([this](bool granted) {
        if (!granted)
            return;
        setHasAccess(true);
        assignEvents(visible(m_reader->todaysEvents()));
    }));
}

void CalendarController::setReloadSuppressed(bool suppressed)
{
    if (suppressed == m_reloadSuppressed)
        return;
    // Lifting the suppression does not make up for refreshes skipped meanwhile; the list stays as
    // it is until the next load.
    m_reloadSuppressed = suppressed;
    m_changed.emit();
}

bool CalendarController::isCalendarHidden(const QString &id) const
{
    return m_visibility->hiddenCalendarIdentifiers().contains(id);
}

void CalendarController::setCalendarHidden(const QString &id, bool hidden)
{
    // Both calls emit even when the calendar was already in that state, and the subscription made
    // in the constructor passes that on.
    if (hidden)
        m_visibility->insert(id);
    else
        m_visibility->remove(id);
}

QList<CalendarEvent> CalendarController::visible(QList<CalendarEvent> events) const
{
    const QSet<QString> &hidden = m_visibility->hiddenCalendarIdentifiers();
    if (hidden.isEmpty())
        return events;
    // all_of is true for an empty list, so without the isEmpty test a reader that lists no
    // calendars would switch the filter off. With calendars A and B, hiding A drops A's events,
    // while hiding both drops none. Hidden identifiers of calendars no longer listed do not affect
    // the test.
    const QList<CalendarInfo> calendars = m_reader->allCalendars();
    if (!calendars.isEmpty()
        && std::all_of(calendars.begin(), calendars.end(), [&](const CalendarInfo &c) { return hidden.contains(c.id); }))
        return events; // Hiding every calendar there is shows them all.
    // Events without a calendar identifier cannot be matched and stay visible.
    events.removeIf([&](const CalendarEvent &e) { return e.calendarIdentifier && hidden.contains(*e.calendarIdentifier); });
    return events;
}

void CalendarController::addEvent(const QString &title, double start, double duration, Done done)
{
    if (!m_writer) {
        setLastWriteError(noWriterMessage);
        if (done)
            done(false);
        return;
    }
    // Title, start and length stand in for the identifier a new event does not have yet. "Standup"
    // at 1000 for 1800 seconds gives "add", "Standup", "1000.000" and "1800.000" on separate
    // lines; the first word keeps it apart from the keys of moves.
    const QString key = QStringLiteral("add\n%1\n%2\n%3").arg(title).arg(start, 0, 'f', 3).arg(duration, 0, 'f', 3);
    if (refuseWhileInFlight(key, title, done))
        return;
    // A chosen calendar missing from the writable list has three outcomes: still opening refuses
    // the write and keeps the choice, a writer that can write resets the choice, and otherwise the
    // choice stays and is passed on.
    if (const std::optional<QString> selected = selectedCalendarIdentifier()) {
        const QList<WritableCalendarInfo> writable = m_writer->writableCalendars();
        if (std::none_of(writable.begin(), writable.end(), [&](const WritableCalendarInfo &c) { return c.id == *selected; })) {
            if (m_writer->isOpening(*selected)) {
                // It reads as read-only only until the service has opened it:
                // the choice stays, and nothing goes elsewhere meanwhile.
                setLastWriteError(QStringLiteral("\u201C%1\u201D is still opening \u2014 try again in a moment.")
                                      .arg(calendarTitle(*selected)));
                if (done)
                    done(false);
                return;
            }
            if (m_writer->canWrite())
                setSelectedCalendarIdentifier(std::nullopt); // Deleted or read-only now: the default calendar.
        }
    }
    // Entered before the call, so that a writer answering at once finds the key to remove; entered
    // afterwards, it would block this event for good.
    m_inFlight.insert(key);
    // The selection is read again because it may just have been reset; absent then means the
    // default calendar.
    m_writer->addEvent(title, start, duration, selectedCalendarIdentifier(),
                       [alive = std::weak_ptr<void>(m_alive), this, key, done](const CalendarWriteResult &result) {
                           const bool ok = !result.error;
                           // The token is tested here instead of using whileAlive, because the
                           // caller's done must still run when the controller is gone.
                           if (alive.lock()) {
                               m_inFlight.remove(key);
                               // A success carries no error and so clears the message of an
                               // earlier failure.
                               setLastWriteError(result.error);
                               // The writer answers once the store already shows the change, so
                               // this load includes the new event. It comes before done, which can
                               // rely on the updated list.
                               if (ok)
                                   loadIfAuthorized();
                           }
                           if (done)
                               done(ok);
                       });
}

void CalendarController::shiftEvent(const CalendarEvent &event, double offset, Done done)
{
    // Captures by reference, so it may only be used before this method returns, never in the
    // writer's callback.
    auto fail = [&](const QString &message) {
        setLastWriteError(message);
        if (done)
            done(false);
    };
    if (!m_writer)
        return fail(noWriterMessage);
    if (!event.identifier)
        return fail(QStringLiteral("That event cannot be moved \u2014 it did not come from your calendar."));
    // undoLastShift builds the same key, so a move and an undo of one event exclude each other.
    const QString key = QStringLiteral("event\n") + *event.identifier;
    if (refuseWhileInFlight(key, event.title, done))
        return;
    // The identifier names this occurrence (for a repeating event its
    // recurrence), so the store moves only the occurrence shown.
    const CalendarWriteUndo undo{*event.identifier, event.title, event.start, event.start + offset, offset};
    m_inFlight.insert(key);
    // Moving an event from 36000 by 900 asks for 36900 and keeps 36000 for the way back.
    m_writer->moveEvent(undo.identifier, undo.newStart,
                        [alive = std::weak_ptr<void>(m_alive), this, key, undo, done](const CalendarWriteResult &result) {
                            const bool ok = !result.error;
                            if (alive.lock()) {
                                m_inFlight.remove(key);
                                setLastWriteError(result.error);
                                if (ok) {
                                    // Recorded only once the move succeeded, replacing any earlier
                                    // undo; a failed move leaves the earlier one in place.
                                    setPendingUndo(undo);
                                    loadIfAuthorized();
                                }
                            }
                            if (done)
                                done(ok);
                        });
}

// True means the refusal is complete and done has been called, so the caller must return without
// calling it again.
bool CalendarController::refuseWhileInFlight(const QString &key, const QString &title, const Done &done)
{
    // A second write of the same event before the first is answered would
    // start from what the list showed before the first: an event added
    // twice, or a second move to the same place.
    if (!m_inFlight.contains(key))
        return false;
    setLastWriteError(QStringLiteral("\u201C%1\u201D is still being saved \u2014 try again once it shows.").arg(title));
    if (done)
        done(false);
    return true;
}

QString CalendarController::calendarTitle(const QString &id) const
{
    // Asks the reader, since the title is wanted for a calendar that the writable list lacks.
    for (const CalendarInfo &calendar : m_reader->allCalendars())
        if (calendar.id == id)
            return calendar.title;
    return QStringLiteral("Your calendar");
}

void CalendarController::undoLastShift(Done done)
{
    // Nothing to undo is reported through done alone; the error message stays untouched.
    if (!m_pendingUndo) {
        if (done)
            done(false);
        return;
    }
    if (!m_writer) {
        setLastWriteError(noWriterMessage);
        if (done)
            done(false);
        return;
    }
    // A copy, because the setters below emit and a handler may dismiss or replace the member
    // meanwhile.
    const CalendarWriteUndo undo = *m_pendingUndo;
    const QString key = QStringLiteral("event\n") + undo.identifier;
    if (refuseWhileInFlight(key, undo.title, done))
        return;
    // Looks at the list as last loaded, without reading again. An event absent from it, for
    // instance in a hidden calendar, is not checked and the undo goes ahead.
    for (const CalendarEvent &event : m_events) {
        if (!event.identifier || *event.identifier != undo.identifier)
            continue;
        // After a move from 36000 to 36900, a start of 40000 means something else moved the event
        // since, so the undo is refused and dropped.
        if (event.start != undo.newStart) {
            setLastWriteError(QStringLiteral("\u201C") + undo.title
                              + QStringLiteral("\u201D has moved since \u2014 leaving it where it is."));
            setPendingUndo(std::nullopt);
            if (done)
                done(false);
            return;
        }
        break;
    }
    m_inFlight.insert(key);
    m_writer->moveEvent(undo.identifier, undo.previousStart,
                        [alive = std::weak_ptr<void>(m_alive), this, key, done](const CalendarWriteResult &result) {
                            const bool ok = !result.error;
                            if (alive.lock()) {
                                m_inFlight.remove(key);
                                setLastWriteError(result.error);
                                // Success uses up the undo, so it cannot itself be undone; after a
                                // failure it stays and can be tried again.
                                if (ok) {
                                    setPendingUndo(std::nullopt);
                                    loadIfAuthorized();
                                }
                            }
                            if (done)
                                done(ok);
                        });
}

void CalendarController::dismissUndo()
{
    setPendingUndo(std::nullopt);
}

void CalendarController::openInCalendar(const CalendarEvent &event)
{
    if (const auto link = CalendarEventLinkBuilder::eventURL(event))
        m_opener->open(*link);
}

void CalendarController::joinMeeting(const CalendarEvent &event, double now)
{
    if (!MeetingJoinWindow::isActive(event, now))
        return;
    // Outside the join window, or with no link found in location or notes, the call does nothing
    // and reports nothing.
    if (const auto link = MeetingLinkDetector::meetingURL(event.location, event.notes))
        m_opener->open(*link);
}

void CalendarController::assignEvents(QList<CalendarEvent> events)
{
    // Compares every field in order, so a reload that finds the same day causes no update.
    if (events == m_events)
        return;
    m_events = std::move(events);
    m_changed.emit();
}

void CalendarController::setHasAccess(bool value)
{
    if (value == m_hasAccess)
        return;
    m_hasAccess = value;
    m_changed.emit();
}

void CalendarController::setPendingUndo(std::optional<CalendarWriteUndo> undo)
{
    if (undo == m_pendingUndo)
        return;
    m_pendingUndo = std::move(undo);
    m_changed.emit();
}

void CalendarController::setLastWriteError(std::optional<QString> error)
{
    // The same message twice in a row is announced once.
    if (error == m_lastWriteError)
        return;
    m_lastWriteError = std::move(error);
    m_changed.emit();
}

} // namespace ferrick::calendar

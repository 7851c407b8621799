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
    m_preferenceSubscription = m_preference->observe([this] { m_changed.emit(); });
    m_visibilitySubscription = m_visibility->observe([this] { m_changed.emit(); });
}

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
    m_reloadSuppressed = suppressed;
    m_changed.emit();
}

bool CalendarController::isCalendarHidden(const QString &id) const
{
    return m_visibility->hiddenCalendarIdentifiers().contains(id);
}

void CalendarController::setCalendarHidden(const QString &id, bool hidden)
{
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
    const QList<CalendarInfo> calendars = m_reader->allCalendars();
    if (!calendars.isEmpty()
        && std::all_of(calendars.begin(), calendars.end(), [&](const CalendarInfo &c) { return hidden.contains(c.id); }))
        return events; // Hiding every calendar there is shows them all.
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
    if (m_writer->canWrite() && selectedCalendarIdentifier()) {
        const QList<WritableCalendarInfo> writable = m_writer->writableCalendars();
        const QString selected = *selectedCalendarIdentifier();
        if (std::none_of(writable.begin(), writable.end(), [&](const WritableCalendarInfo &c) { return c.id == selected; }))
            setSelectedCalendarIdentifier(std::nullopt); // Deleted or read-only now: the default calendar.
    }
    m_writer->addEvent(title, start, duration, selectedCalendarIdentifier(),
                       [alive = std::weak_ptr<void>(m_alive), this, done](const CalendarWriteResult &result) {
                           const bool ok = !result.error;
                           if (alive.lock()) {
                               setLastWriteError(result.error);
                               if (ok)
                                   loadIfAuthorized();
                           }
                           if (done)
                               done(ok);
                       });
}

void CalendarController::shiftEvent(const CalendarEvent &event, double offset, Done done)
{
    auto fail = [&](const QString &message) {
        setLastWriteError(message);
        if (done)
            done(false);
    };
    if (!m_writer)
        return fail(noWriterMessage);
    if (!event.identifier)
        return fail(QStringLiteral("That event cannot be moved \u2014 it did not come from your calendar."));
    // The identifier names this occurrence (for a repeating event its
    // recurrence), so the store moves only the occurrence shown.
    const CalendarWriteUndo undo{*event.identifier, event.title, event.start, event.start + offset, offset};
    m_writer->moveEvent(undo.identifier, undo.newStart,
                        [alive = std::weak_ptr<void>(m_alive), this, undo, done](const CalendarWriteResult &result) {
                            const bool ok = !result.error;
                            if (alive.lock()) {
                                setLastWriteError(result.error);
                                if (ok) {
                                    setPendingUndo(undo);
                                    loadIfAuthorized();
                                }
                            }
                            if (done)
                                done(ok);
                        });
}

void CalendarController::undoLastShift(Done done)
{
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
    const CalendarWriteUndo undo = *m_pendingUndo;
    for (const CalendarEvent &event : m_events) {
        if (!event.identifier || *event.identifier != undo.identifier)
            continue;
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
    m_writer->moveEvent(undo.identifier, undo.previousStart,
                        [alive = std::weak_ptr<void>(m_alive), this, done](const CalendarWriteResult &result) {
                            const bool ok = !result.error;
                            if (alive.lock()) {
                                setLastWriteError(result.error);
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
    if (const auto link = MeetingLinkDetector::meetingURL(event.location, event.notes))
        m_opener->open(*link);
}

void CalendarController::assignEvents(QList<CalendarEvent> events)
{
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
    if (error == m_lastWriteError)
        return;
    m_lastWriteError = std::move(error);
    m_changed.emit();
}

} // namespace ferrick::calendar

#include "FerrickApp/calendar/CalendarTestChannel.h"

#include "FerrickApp/calendar/FocusTab.h"
#include "FerrickCalendar/CalendarController.h"
#include "FerrickCalendar/CalendarEventFormatter.h"
#include "FerrickCalendar/CalendarTestStore.h"
#include "Platform/Logger.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

namespace ferrick::app {

namespace {

const platform::Logger &log()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.calendar"), QStringLiteral("testcontrol"));
    return logger;
}

/// A decimal integer with an optional sign, digits only, without overflow.
std::optional<qint64> integer(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(R"(^[+-]?[0-9]+$)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

bool CalendarTestChannel::isAcceptableTag(const QString &tag)
{
    static const QRegularExpression form(QStringLiteral(R"(^[A-Za-z0-9-]{1,64}$)"));
    return form.match(tag).hasMatch();
}

std::unique_ptr<CalendarTestChannel> CalendarTestChannel::make(Sources sources, bool channelsAllowed,
                                                               const platform::DefaultsStore &defaults,
                                                               platform::DistributedNotificationCenter &center)
{
    if (!channelsAllowed || !platform::TestControlChannel::isArmed(defaults, armingKey) || !sources.store)
        return nullptr;
    std::unique_ptr<CalendarTestChannel> channel(new CalendarTestChannel(std::move(sources)));
    CalendarTestChannel *raw = channel.get();
    channel->m_channel = platform::TestControlChannel::make(
        QStringLiteral("calendar"), channelsAllowed, defaults, armingKey, center,
        [raw](const platform::NotificationUserInfo &command) { raw->handle(command); }, raw->m_in.snapshotPath);
    if (!channel->m_channel)
        return nullptr;
    log().notice(QStringLiteral("test calendar control ARMED \u2014 this build accepts event-creation commands over local IPC"));
    channel->write(QStringLiteral("armed"), {}, false, false, false, {});
    return channel;
}

CalendarTestChannel::CalendarTestChannel(Sources sources)
    : m_in(std::move(sources))
{
}

CalendarTestChannel::~CalendarTestChannel()
{
    stop();
}

void CalendarTestChannel::stop()
{
    if (m_channel)
        m_channel->stop();
    m_failsafe.reset();
    if (m_reloadSuppressed) {
        log().notice(QStringLiteral("test calendar control: lifting the reload suppression \u2014 the channel is shutting down"));
        m_reloadSuppressed = false;
        m_in.controller.setReloadSuppressed(false);
    }
    auto pending = std::exchange(m_pending, {});
    for (auto &[identifier, timer] : pending)
        m_in.store->removeEvent(identifier, titlePrefix, [](bool, QString) {});
}

void CalendarTestChannel::handle(const platform::NotificationUserInfo &command)
{
    const QString cmd = command.value(QStringLiteral("cmd"));
    auto weak = [alive = std::weak_ptr<void>(m_alive)] { return !alive.expired(); };
    // A command that cannot be carried out is answered all the same, with the
    // reason, so that the driver learns it at once instead of waiting it out.
    auto refuse = [&](const QString &reason) {
        log().notice(QStringLiteral("test calendar control: refused \"%1\": %2").arg(cmd, reason));
        write(cmd, {}, false, false, false, QStringLiteral("refused: ") + reason, {}, state());
    };
    const auto isSwitch = [](const QString &value) { return value == QLatin1String("true") || value == QLatin1String("false"); };
    if (cmd == QLatin1String("createEvent")) {
        const QString tag = command.value(QStringLiteral("tag"));
        const auto minutes = integer(command.value(QStringLiteral("minutes")));
        if (isAcceptableTag(tag) && minutes && *minutes >= 1 && *minutes <= 240)
            return createEvent(tag, *minutes);
        return refuse(QStringLiteral("a tag of 1 to 64 letters, digits or \"-\" and 1 to 240 minutes are needed"));
    }
    if (cmd == QLatin1String("deleteEvent")) {
        const QString identifier = command.value(QStringLiteral("identifier"));
        if (identifier.isEmpty())
            return refuse(QStringLiteral("an identifier is needed"));
        return deleteEvent(identifier, [this, weak, identifier](bool deleted, const QString &detail) {
            if (!weak())
                return;
            log().notice(QStringLiteral("test calendar control: delete %1 ok=%2").arg(identifier).arg(deleted));
            write(QStringLiteral("deleteEvent"), identifier, false, false, deleted, detail);
        });
    }
    if (cmd == QLatin1String("suppressReload")) {
        const QString value = command.value(QStringLiteral("value"));
        if (!isSwitch(value))
            return refuse(QStringLiteral("the value is \"true\" or \"false\""));
        suppress(value == QLatin1String("true"));
        return write(QStringLiteral("suppressReload"), {}, false, false, false, {});
    }
    if (cmd == QLatin1String("snapshot")) {
        m_in.controller.refresh();
        return write(cmd, {}, false, false, false, {}, {}, state());
    }
    if (cmd == QLatin1String("open")) {
        m_in.openTab();
        return write(cmd, {}, false, false, false, {}, {}, state());
    }
    if (cmd == QLatin1String("shift") || cmd == QLatin1String("join")) {
        const auto index = integer(command.value(QStringLiteral("index")));
        const auto seconds = integer(command.value(QStringLiteral("seconds")));
        const QList<calendar::CalendarEvent> events = m_in.controller.events();
        if (!index || *index < 0 || *index >= events.size())
            return refuse(QStringLiteral("there is no event at index \"%1\" (%2 listed)")
                              .arg(command.value(QStringLiteral("index")))
                              .arg(events.size()));
        if (cmd == QLatin1String("join")) {
            m_in.controller.joinMeeting(events[*index], m_in.now());
            return write(cmd, {}, false, false, false, {}, {}, state());
        }
        if (!seconds)
            return refuse(QStringLiteral("a whole number of seconds is needed"));
        return m_in.controller.shiftEvent(events[*index], double(*seconds), [this, weak](bool ok) {
            if (weak())
                write(QStringLiteral("shift"), {}, false, false, false,
                      ok ? QString() : m_in.controller.lastWriteError().value_or(QString()), {}, state());
        });
    }
    if (cmd == QLatin1String("undo")) {
        return m_in.controller.undoLastShift([this, weak](bool ok) {
            if (weak())
                write(QStringLiteral("undo"), {}, false, false, false,
                      ok ? QString() : m_in.controller.lastWriteError().value_or(QString()), {}, state());
        });
    }
    if (cmd == QLatin1String("hide")) {
        const QString id = command.value(QStringLiteral("calendar"));
        const QString value = command.value(QStringLiteral("value"));
        if (id.isEmpty() || !isSwitch(value))
            return refuse(QStringLiteral("a calendar and a value of \"true\" or \"false\" are needed"));
        m_in.controller.setCalendarHidden(id, value == QLatin1String("true"));
        m_in.controller.loadIfAuthorized();
        return write(cmd, {}, false, false, false, {}, {}, state());
    }
    if (cmd == QLatin1String("quickAdd")) {
        // Typed into the tab's field and submitted as Return does.
        FocusTab *tab = m_in.tab();
        if (!tab)
            return refuse(QStringLiteral("the Focus tab has not been opened"));
        tab->setQuickAddText(command.value(QStringLiteral("text")));
        tab->commitQuickAdd();
        return write(cmd, {}, false, false, false, {}, {}, state());
    }
    refuse(QStringLiteral("not a command of this channel"));
}

void CalendarTestChannel::createEvent(const QString &tag, qint64 minutes)
{
    const QString title = titlePrefix + tag;
    const double start = m_in.now() + double(minutes) * 60;
    const QDate today = QDateTime::fromMSecsSinceEpoch(qint64(m_in.now() * 1000)).date();
    const QDate startDay = QDateTime::fromMSecsSinceEpoch(qint64(start * 1000)).date();
    if (startDay != today)
        return write(QStringLiteral("createEvent"), {}, false, false, false,
                     QStringLiteral("an event %1 minutes from now falls on the next day, which the reader is not asked for")
                         .arg(minutes));
    auto weak = [alive = std::weak_ptr<void>(m_alive)] { return !alive.expired(); };
    m_in.store->ensureLocalCalendar(testCalendarTitle, [this, weak, title, start](std::optional<QString> id, QString detail) {
        if (!weak())
            return;
        if (!id)
            return write(QStringLiteral("createEvent"), {}, false, false, false, detail);
        m_in.store->addEvent(title, start, 900, id, [this, weak, title](calendar::CalendarWriteResult result) {
            if (!weak())
                return;
            if (result.error)
                return write(QStringLiteral("createEvent"), {}, false, false, false,
                             QStringLiteral("saving the event failed: ") + *result.error);
            const QString identifier = result.identifier;
            m_pending[identifier] = platform::schedule(m_in.mainQueue, selfDeleteAfter, [this, weak, identifier] {
                if (!weak())
                    return;
                deleteEvent(identifier, [identifier](bool ok, QString) {
                    log().notice(QStringLiteral("test calendar control: self-deleted %1 ok=%2 \u2014 the driver never asked")
                                     .arg(identifier)
                                     .arg(ok));
                });
            });
            log().notice(QStringLiteral("test calendar control: created %1 in %2").arg(identifier, testCalendarTitle));
            // The app's own connection sees the new event when its view tells;
            // `seen` says whether that has happened by now.
            m_in.controller.refresh();
            bool seen = false;
            for (const calendar::CalendarEvent &e : m_in.controller.events())
                seen = seen || e.title == title;
            write(QStringLiteral("createEvent"), identifier, true, seen, false, {}, testCalendarTitle);
        });
    });
}

void CalendarTestChannel::deleteEvent(const QString &identifier, std::function<void(bool, QString)> done)
{
    m_pending.erase(identifier);
    m_in.store->removeEvent(identifier, titlePrefix, [done, identifier](bool removed, QString detail) {
        if (!removed && detail.startsWith(QStringLiteral("that event was not created")))
            log().error(QStringLiteral("test calendar control: REFUSED to delete an event this channel did not create"));
        done(removed, detail);
    });
}

void CalendarTestChannel::suppress(bool value)
{
    m_reloadSuppressed = value;
    m_in.controller.setReloadSuppressed(value);
    m_failsafe.reset();
    if (value)
        m_failsafe = platform::schedule(m_in.mainQueue, failsafeAfter, [alive = std::weak_ptr<void>(m_alive), this] {
            if (alive.expired() || !m_reloadSuppressed)
                return;
            log().notice(QStringLiteral("test calendar control: lifting the reload suppression \u2014 nobody lifted it within 300 s"));
            m_reloadSuppressed = false;
            m_in.controller.setReloadSuppressed(false);
        });
    log().notice(QStringLiteral("test calendar control: reload suppressed = %1 \u2014 the app will keep showing what it has")
                     .arg(value));
}

QJsonObject CalendarTestChannel::state() const
{
    const calendar::CalendarController &c = m_in.controller;
    const calendar::CalendarEventFormatter formatter;
    QJsonArray events;
    for (const calendar::CalendarEvent &e : c.events())
        events.append(QJsonObject{{QStringLiteral("line"), formatter.eventLine(e)},
                                  {QStringLiteral("identifier"), e.identifier.value_or(QString())},
                                  {QStringLiteral("calendar"), e.calendarIdentifier.value_or(QString())},
                                  {QStringLiteral("start"), e.start}});
    QJsonArray calendars;
    for (const calendar::CalendarInfo &info : c.allCalendars())
        calendars.append(QJsonObject{{QStringLiteral("id"), info.id}, {QStringLiteral("title"), info.title}});
    const auto next = calendar::CalendarEventFormatter::nextEventIndex(c.events(), m_in.now());
    FocusTab *tab = m_in.tab ? m_in.tab() : nullptr;
    return QJsonObject{{QStringLiteral("events"), events},
                       {QStringLiteral("calendars"), calendars},
                       {QStringLiteral("next"), next ? qint64(*next) : -1},
                       {QStringLiteral("hasAccess"), c.hasAccess()},
                       {QStringLiteral("undo"), c.pendingUndo() ? c.pendingUndo()->description() : QString()},
                       {QStringLiteral("error"), c.lastWriteError().value_or(QString())},
                       {QStringLiteral("glance"), m_in.glance ? m_in.glance().value_or(QString()) : QString()},
                       {QStringLiteral("menuBar"), m_in.menuBar ? m_in.menuBar().value_or(QString()) : QString()},
                       {QStringLiteral("tabShown"), tab != nullptr && tab->isVisible()},
                       {QStringLiteral("emptyState"), tab ? tab->emptyState() : QString()},
                       {QStringLiteral("reading"), tab ? tab->readingLine() : QString()},
                       {QStringLiteral("quickAddText"), tab ? tab->quickAddText() : QString()}};
}

void CalendarTestChannel::write(const QString &command, const QString &identifier, bool created, bool seen,
                                bool deleted, const QString &detail, const QString &calendarTitle, QJsonObject extra)
{
    if (!m_channel)
        return;
    QJsonObject outcome{{QStringLiteral("timestamp"), m_in.now()},
                        {QStringLiteral("command"), command},
                        {QStringLiteral("identifier"), identifier},
                        {QStringLiteral("created"), created},
                        {QStringLiteral("calendar"), calendarTitle},
                        {QStringLiteral("seen"), seen},
                        {QStringLiteral("deleted"), deleted},
                        {QStringLiteral("eventCount"), qint64(m_in.controller.events().size())},
                        {QStringLiteral("reloadSuppressed"), m_reloadSuppressed},
                        {QStringLiteral("detail"), detail}};
    if (!extra.isEmpty())
        outcome.insert(QStringLiteral("state"), extra);
    m_channel->writeSnapshot(outcome);
}

} // namespace ferrick::app

// The calendar module: the store's connection to the desktop's calendar
// service (Evolution Data Server) over libecal, libedataserver and
// libical-glib. Built as a module of its own so that the program does not load
// them, and the libraries they bring, at start.
// The service's headers name a struct member "signals", which Qt defines as a keyword.
#undef signals
#undef slots
#include <libecal/libecal.h>

#include "FerrickCalendar/CalendarEventIdentifier.h"
#include "FerrickCalendar/EdsCalendarConnection.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>

namespace ferrick::calendar {

namespace {

QString text(const gchar *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

std::optional<QString> optionalText(const gchar *value)
{
    return value && *value ? std::optional(QString::fromUtf8(value)) : std::nullopt;
}

QString takeError(GError *&error, const QString &fallback)
{
    QString message = error && error->message ? QString::fromUtf8(error->message) : fallback;
    g_clear_error(&error);
    return message;
}

/// Frees a GObject when it goes out of scope.
template<typename T>
struct Ref {
    T *object = nullptr;
    Ref() = default;
    explicit Ref(T *o)
        : object(o)
    {
    }
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    ~Ref()
    {
        if (object)
            g_object_unref(object);
    }
    T *get() const { return object; }
    explicit operator bool() const { return object != nullptr; }
};

using Snapshot = EdsCalendarSnapshot;

struct Worker {
    struct Calendar {
        ESource *source = nullptr;
        ECalClient *client = nullptr;
        ECalClientView *view = nullptr;
        QString uid;
        QString title;
        /// Asked at every use: the client learns that its calendar accepts
        /// writes only once the service has opened it, which may come after
        /// the connect returned (writes were refused as if read-only).
        bool writable() const { return !e_client_is_readonly(E_CLIENT(client)); }
    };

    EdsCalendarConnection::Host host;
    GMainContext *context = g_main_context_new();
    GMainLoop *loop = g_main_loop_new(context, FALSE);
    GCancellable *cancellable = g_cancellable_new();
    std::thread thread;
    std::atomic<bool> stopping{false};
    // Worker-thread state.
    ESourceRegistry *registry = nullptr;
    std::vector<Calendar> calendars;
    /// Calendars the service has opened: their live view completed its first
    /// answer (or could not be made), or they told their writability.
    std::set<QString> opened;
    GSource *pendingRead = nullptr;
    GSource *pendingRescan = nullptr;
    QTimeZone zone;
    ICalTimezone *localZone = nullptr;
    QDate windowDay;
    struct Expanded {
        QByteArray fingerprint;
        QList<CalendarEvent> events;
    };
    /// Per calendar, per event UID: the last expansion over today's window.
    std::map<QString, std::map<QString, Expanded>> expansions;
    /// Event UIDs a view or a write named since the last read.
    std::set<QString> dirty;
    // Shared with the main thread.
    mutable std::mutex mutex;
    Snapshot snapshot;

    explicit Worker(EdsCalendarConnection::Host h)
        : host(std::move(h))
    {
    }

    ~Worker()
    {
        stopping = true;
        g_cancellable_cancel(cancellable);
        post([this] { g_main_loop_quit(loop); });
        if (thread.joinable())
            thread.join();
        g_object_unref(cancellable);
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    void post(std::function<void()> task)
    {
        auto *heap = new std::function<void()>(std::move(task));
        g_main_context_invoke_full(
            context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()> *>(data))();
                return G_SOURCE_REMOVE;
            },
            heap, [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
    }

    /// Runs `task` on the main thread while the store exists.
    void toMain(std::function<void()> task) { host.toMain(std::move(task)); }

    void run()
    {
        g_main_context_push_thread_default(context);
        connectRegistry();
        if (!stopping)
            g_main_loop_run(loop);
        cancelPending();
        dropCalendars();
        if (registry) {
            g_signal_handlers_disconnect_by_data(registry, this);
            g_object_unref(registry);
            registry = nullptr;
        }
        g_main_context_pop_thread_default(context);
    }

    void connectRegistry()
    {
        GError *error = nullptr;
        // The service's library shares GLib's session-bus connection, which by
        // default ends the process when the bus goes away; Ondrel ends through
        // its own quit instead, and the calendar just stops answering. The one
        // reference kept for the process stops the shared connection from being
        // freed with the store and made again later with the default.
        static std::mutex sharedBusLock;
        static GDBusConnection *sharedBus = nullptr;
        {
            std::lock_guard guard(sharedBusLock);
            if (!sharedBus) {
                sharedBus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, nullptr);
                if (sharedBus)
                    g_dbus_connection_set_exit_on_close(sharedBus, FALSE);
            }
        }
        registry = e_source_registry_new_sync(cancellable, &error);
        if (!registry) {
            host.notice(QStringLiteral("the calendar service did not answer: %1")
                             .arg(takeError(error, QStringLiteral("unknown error"))));
            publish({}, true);
            return;
        }
        for (const char *name : {"source-added", "source-removed", "source-changed", "source-enabled", "source-disabled"})
            g_signal_connect_swapped(registry, name, G_CALLBACK(+[](Worker *self) { self->scheduleRescan(); }), this);
        rescan();
    }

    void scheduleRescan() { debounce(pendingRescan, 200, &Worker::rescan); }
    void scheduleRead() { debounce(pendingRead, 100, &Worker::readAgain); }
    void readAgain() { readAndPublish(true); }

    /// Runs `step` once, `ms` after the first of a burst of calls.
    void debounce(GSource *&slot, guint ms, void (Worker::*step)())
    {
        if (slot)
            return;
        slot = g_timeout_source_new(ms);
        struct Pending {
            Worker *worker;
            GSource **slot;
            void (Worker::*step)();
        };
        g_source_set_callback(
            slot,
            [](gpointer data) -> gboolean {
                const auto *pending = static_cast<Pending *>(data);
                g_source_unref(*pending->slot);
                *pending->slot = nullptr;
                (pending->worker->*pending->step)();
                return G_SOURCE_REMOVE;
            },
            new Pending{this, &slot, step}, [](gpointer data) { delete static_cast<Pending *>(data); });
        g_source_attach(slot, context);
    }

    void cancelPending()
    {
        for (GSource **source : {&pendingRead, &pendingRescan})
            if (*source) {
                g_source_destroy(*source);
                g_source_unref(*source);
                *source = nullptr;
            }
    }

    void dropCalendars()
    {
        for (Calendar &calendar : calendars) {
            if (calendar.view) {
                g_signal_handlers_disconnect_by_data(calendar.view, this);
                GError *ignored = nullptr;
                e_cal_client_view_stop(calendar.view, &ignored);
                g_clear_error(&ignored);
                g_object_unref(calendar.view);
            }
            if (calendar.client) {
                g_signal_handlers_disconnect_by_data(calendar.client, this);
                g_object_unref(calendar.client);
            }
            g_object_unref(calendar.source);
        }
        calendars.clear();
        opened.clear();
    }

    /// The service's own form of `zone` (null when it does not know the zone;
    /// floating times then read as UTC). On the main thread only: the calendar
    /// library fills its table of known zones at a lookup, and a lookup on
    /// another thread meanwhile reads entries not yet written and crashes (two
    /// stores starting at once did). The zones it answers are never freed.
    static ICalTimezone *calendarZone(const QTimeZone &zone)
    {
        const QByteArray id = zone.id();
        if (ICalTimezone *known = i_cal_timezone_get_builtin_timezone(id.constData()))
            return known;
        return zone.offsetFromUtc(QDateTime::currentDateTimeUtc()) == 0 ? i_cal_timezone_get_utc_timezone() : nullptr;
    }

    /// Takes the zone the main thread read and looked up; a new one drops
    /// every expansion (floating times move with it) and, at the next read,
    /// opens new views over the new zone's day.
    void useZone(const QTimeZone &next, ICalTimezone *found)
    {
        if (next == zone)
            return;
        zone = next;
        localZone = found;
        expansions.clear();
        windowDay = QDate();
    }

    std::pair<time_t, time_t> window() const
    {
        const QDateTime start(windowDay, QTime(0, 0), zone);
        const QDateTime end(windowDay.addDays(1), QTime(0, 0), zone);
        return {time_t(start.toSecsSinceEpoch()), time_t(end.toSecsSinceEpoch())};
    }

    /// Today's window and a day on either side. The service and its
    /// expansion place floating times (and all-day dates) as if in UTC,
    /// whatever the default zone: asking a day wider and keeping what falls
    /// in the window in our zone finds them wherever the zone is.
    std::pair<time_t, time_t> searchWindow() const
    {
        const auto [start, end] = window();
        return {start - 86400, end + 86400};
    }

    QString rangeExpression() const
    {
        const auto [start, end] = searchWindow();
        auto stamp = [](time_t t) {
            return QDateTime::fromSecsSinceEpoch(t, QTimeZone::utc()).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        };
        return QStringLiteral("(occur-in-time-range? (make-time \"%1\") (make-time \"%2\"))").arg(stamp(start), stamp(end));
    }

    QDate today() const
    {
        return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(host.now() * 1000)), zone).date();
    }

    /// Connects every enabled calendar and opens a view over today's window.
    void rescan()
    {
        dropCalendars();
        expansions.clear();
        windowDay = today();
        GList *sources = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_CALENDAR);
        for (GList *item = sources; item && !stopping; item = item->next) {
            auto *source = E_SOURCE(item->data);
            GError *error = nullptr;
            // Without waiting for the backend to call itself connected: a
            // remote calendar that is slow to connect would stall every other.
            EClient *client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, guint32(-1),
                                                        cancellable, &error);
            if (!client) {
                host.notice(QStringLiteral("calendar %1 could not be opened: %2")
                                 .arg(text(e_source_get_display_name(source)), takeError(error, QString())));
                continue;
            }
            Calendar calendar;
            calendar.source = E_SOURCE(g_object_ref(source));
            calendar.client = E_CAL_CLIENT(client);
            calendar.uid = text(e_source_get_uid(source));
            calendar.title = text(e_source_get_display_name(source));
            // A calendar that turns writable (or read-only) is told in a read.
            g_signal_connect(client, "notify::readonly", G_CALLBACK(+[](EClient *changed, GParamSpec *, Worker *self) {
                                 for (const Calendar &c : self->calendars)
                                     if (E_CLIENT(c.client) == changed)
                                         self->opened.insert(c.uid);
                                 self->scheduleRead();
                             }),
                             this);
            if (localZone)
                e_cal_client_set_default_timezone(calendar.client, localZone);
            openView(calendar);
            calendars.push_back(calendar);
        }
        g_list_free_full(sources, g_object_unref);
        readAndPublish(true);
    }

    void openView(Calendar &calendar)
    {
        GError *error = nullptr;
        const QByteArray expression = rangeExpression().toUtf8();
        if (!e_cal_client_get_view_sync(calendar.client, expression.constData(), &calendar.view, cancellable, &error)) {
            host.notice(QStringLiteral("no live view of %1: %2").arg(calendar.title, takeError(error, QString())));
            opened.insert(calendar.uid); // nothing more will tell
            return;
        }
        // The service answers a view only once it has opened the calendar,
        // after telling the client whether the calendar takes writes.
        auto complete = +[](ECalClientView *view, const GError *, Worker *self) {
            for (const Calendar &c : self->calendars)
                if (c.view == view)
                    self->opened.insert(c.uid);
            self->scheduleRead();
        };
        g_signal_connect(calendar.view, "complete", G_CALLBACK(complete), this);
        auto changed = +[](ECalClientView *, GSList *components, Worker *self) {
            for (GSList *item = components; item; item = item->next)
                self->dirty.insert(text(i_cal_component_get_uid(I_CAL_COMPONENT(item->data))));
            self->scheduleRead();
        };
        auto removed = +[](ECalClientView *, GSList *ids, Worker *self) {
            for (GSList *item = ids; item; item = item->next)
                self->dirty.insert(text(e_cal_component_id_get_uid(static_cast<ECalComponentId *>(item->data))));
            self->scheduleRead();
        };
        g_signal_connect(calendar.view, "objects-added", G_CALLBACK(changed), this);
        g_signal_connect(calendar.view, "objects-modified", G_CALLBACK(changed), this);
        g_signal_connect(calendar.view, "objects-removed", G_CALLBACK(removed), this);
        e_cal_client_view_start(calendar.view, &error);
        if (error) {
            // A view that does not start never completes: the service has
            // said all it will, so the calendar counts as opened and is judged
            // by its read-only flag as it stands (not as "still opening").
            host.notice(QStringLiteral("no live view of %1: %2").arg(calendar.title, takeError(error, QString())));
            opened.insert(calendar.uid);
        }
    }

    double seconds(ICalTime *time) const
    {
        if (i_cal_time_is_utc(time))
            return double(i_cal_time_as_timet_with_zone(time, i_cal_timezone_get_utc_timezone()));
        ICalTimezone *zone = i_cal_time_get_timezone(time);
        return double(i_cal_time_as_timet_with_zone(time, zone ? zone : localZone));
    }

    struct Expansion {
        Worker *worker;
        const Calendar *calendar;
        QString uid;
        bool repeats;
        QList<CalendarEvent> *events;
        /// Occurrences changed into events of their own: original start → start now (seconds).
        std::map<qint64, qint64> detached;
        /// Today's window: an occurrence is kept when it overlaps it (one of no length when it starts in it).
        double from;
        double to;
    };

    static gboolean instance(ICalComponent *component, ICalTime *start, ICalTime *end, gpointer data, GCancellable *,
                             GError **)
    {
        auto *expansion = static_cast<Expansion *>(data);
        Worker &worker = *expansion->worker;
        CalendarEvent event;
        event.title = text(i_cal_component_get_summary(component));
        event.start = worker.seconds(start);
        event.end = end ? worker.seconds(end) : event.start;
        event.isAllDay = i_cal_time_is_date(start);
        if (!(event.start < expansion->to && (event.end > expansion->from || event.start >= expansion->from)))
            return TRUE;
        event.calendarTitle = expansion->calendar->title;
        event.calendarIdentifier = expansion->calendar->uid;
        event.location = optionalText(i_cal_component_get_location(component));
        event.notes = optionalText(i_cal_component_get_description(component));
        QString recurrence;
        const bool isDetached = e_cal_util_component_has_property(component, I_CAL_RECURRENCEID_PROPERTY);
        // An occurrence that was moved is listed as its own event (when it
        // still falls today), never again at its old time.
        if (expansion->repeats) {
            qint64 original = qint64(std::llround(event.start));
            if (isDetached) {
                Ref<ICalTime> rid(i_cal_component_get_recurrenceid(component));
                if (rid)
                    original = qint64(std::llround(worker.seconds(rid.get())));
            }
            const auto moved = expansion->detached.find(original);
            if (moved != expansion->detached.end() && moved->second != qint64(std::llround(event.start)))
                return TRUE;
        }
        if (isDetached) {
            Ref<ICalTime> rid(i_cal_component_get_recurrenceid(component));
            gchar *value = rid ? i_cal_time_as_ical_string(rid.get()) : nullptr;
            recurrence = text(value);
            g_free(value);
        } else if (expansion->repeats) {
            // An occurrence that was never changed is named by its own start.
            gchar *value = i_cal_time_as_ical_string(start);
            recurrence = text(value);
            g_free(value);
        }
        event.identifier = CalendarEventIdentifier{expansion->calendar->uid, expansion->uid, recurrence}.encoded();
        expansion->events->append(event);
        return TRUE;
    }

    /// The original starts of the occurrences of `uid` that were changed
    /// into events of their own, wherever they lie now.
    std::map<qint64, qint64> detachedStarts(const Calendar &calendar, const QString &uid)
    {
        std::map<qint64, qint64> starts;
        GSList *objects = nullptr;
        GError *error = nullptr;
        if (!e_cal_client_get_objects_for_uid_sync(calendar.client, uid.toUtf8().constData(), &objects, cancellable,
                                                   &error)) {
            g_clear_error(&error);
            return starts;
        }
        for (GSList *item = objects; item; item = item->next) {
            ICalComponent *component = e_cal_component_get_icalcomponent(E_CAL_COMPONENT(item->data));
            if (!component || !e_cal_util_component_has_property(component, I_CAL_RECURRENCEID_PROPERTY))
                continue;
            Ref<ICalTime> rid(i_cal_component_get_recurrenceid(component));
            Ref<ICalTime> start(i_cal_component_get_dtstart(component));
            if (rid && start)
                starts[qint64(std::llround(seconds(rid.get())))] = qint64(std::llround(seconds(start.get())));
        }
        e_util_free_nullable_object_slist(objects);
        return starts;
    }

    void readAndPublish(bool tell)
    {
        if (today() != windowDay) {
            rescan(); // A new day or zone: new views over the new window.
            return;
        }
        const QByteArray expression = rangeExpression().toUtf8();
        const auto [start, end] = searchWindow();
        const auto [from, to] = window();
        QList<CalendarEvent> events;
        QList<CalendarInfo> infos;
        QList<WritableCalendarInfo> writable;
        QList<QString> opening;
        for (const Calendar &calendar : calendars) {
            infos.append({calendar.uid, calendar.title});
            if (calendar.writable())
                writable.append({calendar.uid, calendar.title});
            else if (!opened.count(calendar.uid))
                opening.append(calendar.uid);
            GSList *components = nullptr;
            GError *error = nullptr;
            if (!e_cal_client_get_object_list_sync(calendar.client, expression.constData(), &components, cancellable,
                                                   &error)) {
                host.notice(QStringLiteral("%1 could not be read: %2").arg(calendar.title, takeError(error, QString())));
                continue;
            }
            // One expansion per event: it applies the moved and removed
            // occurrences of a repeating one.
            std::map<QString, ICalComponent *> byUid;
            std::map<QString, QByteArray> fingerprints;
            for (GSList *item = components; item; item = item->next) {
                auto *component = I_CAL_COMPONENT(item->data);
                const QString uid = text(i_cal_component_get_uid(component));
                const bool master = !e_cal_util_component_has_property(component, I_CAL_RECURRENCEID_PROPERTY);
                auto found = byUid.find(uid);
                if (found == byUid.end() || master)
                    byUid[uid] = component;
                gchar *ical = i_cal_component_as_ical_string(component);
                fingerprints[uid] += QByteArray(ical ? ical : "");
                g_free(ical);
            }
            // An event whose components are as they were, and that no view or
            // write named since, keeps its expansion: an expansion is a bus
            // call per event, too slow to repeat for every event on every read.
            auto &cache = expansions[calendar.uid];
            std::map<QString, Expanded> kept;
            for (const auto &[uid, component] : byUid) {
                auto cached = cache.find(uid);
                if (cached != cache.end() && cached->second.fingerprint == fingerprints[uid] && !dirty.count(uid)) {
                    events += cached->second.events;
                    kept[uid] = std::move(cached->second);
                    continue;
                }
                QList<CalendarEvent> expanded;
                Expansion expansion{this,      &calendar, uid, bool(e_cal_util_component_has_recurrences(component)),
                                    &expanded, {},        double(from), double(to)};
                if (expansion.repeats)
                    expansion.detached = detachedStarts(calendar, uid);
                e_cal_client_generate_instances_for_object_sync(calendar.client, component, start, end, cancellable,
                                                                &Worker::instance, &expansion);
                events += expanded;
                kept[uid] = Expanded{fingerprints[uid], expanded};
            }
            cache = std::move(kept);
            g_slist_free_full(components, g_object_unref);
        }
        dirty.clear();
        std::stable_sort(events.begin(), events.end(),
                         [](const CalendarEvent &a, const CalendarEvent &b) { return a.start < b.start; });
        std::stable_sort(infos.begin(), infos.end(), [](const CalendarInfo &a, const CalendarInfo &b) {
            return a.title.normalized(QString::NormalizationForm_C) < b.title.normalized(QString::NormalizationForm_C);
        });
        std::stable_sort(writable.begin(), writable.end(), [](const WritableCalendarInfo &a, const WritableCalendarInfo &b) {
            return a.title.normalized(QString::NormalizationForm_C) < b.title.normalized(QString::NormalizationForm_C);
        });
        std::optional<QString> defaultCalendar;
        if (registry)
            if (ESource *source = e_source_registry_ref_default_calendar(registry)) {
                const QString uid = text(e_source_get_uid(source));
                g_object_unref(source);
                if (std::any_of(writable.begin(), writable.end(), [&](const auto &c) { return c.id == uid; }))
                    defaultCalendar = uid;
            }
        if (!defaultCalendar && !writable.isEmpty())
            defaultCalendar = writable.first().id;
        Snapshot next{events, infos, writable, defaultCalendar, opening, true};
        publish(std::move(next), tell);
    }

    void publish(Snapshot next, bool tell)
    {
        next.ready = true;
        {
            std::lock_guard lock(mutex);
            snapshot = std::move(next);
        }
        if (tell)
            toMain([this] { host.changed(); });
    }

    Calendar *calendar(const QString &uid)
    {
        for (Calendar &c : calendars)
            if (c.uid == uid)
                return &c;
        return nullptr;
    }

    CalendarWriteResult add(const QString &title, double start, double duration, const std::optional<QString> &wanted)
    {
        QString target;
        if (wanted) {
            target = *wanted;
        } else {
            std::lock_guard lock(mutex);
            target = snapshot.defaultCalendar.value_or(QString());
        }
        Calendar *into = calendar(target);
        if (!into || !into->writable())
            return {{}, EdsCalendarConnection::noWritableCalendarMessage};
        ICalTimezone *utc = i_cal_timezone_get_utc_timezone();
        Ref<ICalComponent> component(i_cal_component_new_vevent());
        const QByteArray uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
        i_cal_component_set_uid(component.get(), uid.constData());
        i_cal_component_set_summary(component.get(), title.toUtf8().constData());
        Ref<ICalTime> begin(i_cal_time_new_from_timet_with_zone(time_t(std::llround(start)), 0, utc));
        Ref<ICalTime> finish(i_cal_time_new_from_timet_with_zone(time_t(std::llround(start + duration)), 0, utc));
        i_cal_component_set_dtstart(component.get(), begin.get());
        i_cal_component_set_dtend(component.get(), finish.get());
        gchar *createdUid = nullptr;
        GError *error = nullptr;
        if (!e_cal_client_create_object_sync(into->client, component.get(), E_CAL_OPERATION_FLAG_NONE, &createdUid,
                                             cancellable, &error))
            return {{}, takeError(error, QStringLiteral("The event could not be saved."))};
        const QString created = createdUid ? text(createdUid) : QString::fromUtf8(uid);
        g_free(createdUid);
        return {CalendarEventIdentifier{into->uid, created, {}}.encoded(), std::nullopt};
    }

    void ensureCalendar(const QString &title, std::optional<QString> &id, QString &detail)
    {
        if (!registry) {
            detail = QStringLiteral("the calendar service did not answer");
            return;
        }
        bool exists = false;
        for (const Calendar &c : calendars)
            if (c.title == title) {
                if (c.writable()) {
                    id = c.uid;
                    return;
                }
                exists = true;
            }
        if (exists) {
            detail = QStringLiteral("a calendar named \"%1\" exists but does not accept events").arg(title);
            return;
        }
        ESource *stub = e_source_registry_ref_source(registry, "local-stub");
        if (!stub) {
            detail = QStringLiteral("no local calendar source on this computer; the channel does not write into a synced calendar");
            return;
        }
        g_object_unref(stub);
        GError *error = nullptr;
        Ref<ESource> source(e_source_new(nullptr, nullptr, &error));
        if (!source) {
            detail = QStringLiteral("creating the test calendar failed: ") + takeError(error, QString());
            return;
        }
        e_source_set_parent(source.get(), "local-stub");
        e_source_set_display_name(source.get(), title.toUtf8().constData());
        auto *extension = E_SOURCE_BACKEND(e_source_get_extension(source.get(), E_SOURCE_EXTENSION_CALENDAR));
        e_source_backend_set_backend_name(extension, "local");
        if (!e_source_registry_commit_source_sync(registry, source.get(), cancellable, &error)) {
            detail = QStringLiteral("creating the test calendar failed: ") + takeError(error, QString());
            return;
        }
        const QString uid = text(e_source_get_uid(source.get()));
        // The registry tells of the new source a moment later; connect it now.
        for (int attempt = 0; attempt < 50 && !stopping; ++attempt) {
            if (ESource *added = e_source_registry_ref_source(registry, uid.toUtf8().constData())) {
                g_object_unref(added);
                break;
            }
            g_main_context_iteration(context, FALSE);
            g_usleep(20000);
        }
        rescan();
        if (calendar(uid))
            id = uid;
        else
            detail = QStringLiteral("creating the test calendar failed: it did not open");
    }

    bool remove(const QString &identifier, const QString &titlePrefix, QString &detail)
    {
        const auto id = CalendarEventIdentifier::decode(identifier);
        Calendar *holder = id ? calendar(id->calendarUid) : nullptr;
        if (id)
            dirty.insert(id->eventUid);
        const QByteArray uid = id ? id->eventUid.toUtf8() : QByteArray();
        const QByteArray rid = id ? id->recurrenceId.toUtf8() : QByteArray();
        ICalComponent *found = nullptr;
        GError *error = nullptr;
        if (!holder
            || !e_cal_client_get_object_sync(holder->client, uid.constData(), rid.isEmpty() ? nullptr : rid.constData(),
                                             &found, cancellable, &error)
            || !found) {
            g_clear_error(&error);
            detail = QStringLiteral("no event with that identifier \u2014 it may already be gone");
            return false;
        }
        Ref<ICalComponent> component(found);
        if (!text(i_cal_component_get_summary(component.get())).startsWith(titlePrefix)) {
            detail = QStringLiteral("that event was not created by this channel, so it was left alone");
            return false;
        }
        if (!e_cal_client_remove_object_sync(holder->client, uid.constData(), rid.isEmpty() ? nullptr : rid.constData(),
                                             rid.isEmpty() ? E_CAL_OBJ_MOD_ALL : E_CAL_OBJ_MOD_THIS,
                                             E_CAL_OPERATION_FLAG_NONE, cancellable, &error)) {
            detail = QStringLiteral("removing the event failed: ") + takeError(error, QString());
            return false;
        }
        return true;
    }

    CalendarWriteResult move(const QString &identifier, double to)
    {
        const auto id = CalendarEventIdentifier::decode(identifier);
        Calendar *holder = id ? calendar(id->calendarUid) : nullptr;
        if (!holder)
            return {{}, EdsCalendarConnection::eventNotFoundMessage};
        if (!holder->writable())
            return {{}, EdsCalendarConnection::noWritableCalendarMessage};
        dirty.insert(id->eventUid);
        const QByteArray uid = id->eventUid.toUtf8();
        const QByteArray rid = id->recurrenceId.toUtf8();
        ICalComponent *found = nullptr;
        GError *error = nullptr;
        // With a recurrence ID the service answers that one occurrence (made
        // from the series when it was never changed), never the series itself.
        if (!e_cal_client_get_object_sync(holder->client, uid.constData(), rid.isEmpty() ? nullptr : rid.constData(),
                                          &found, cancellable, &error)
            || !found) {
            g_clear_error(&error);
            return {{}, EdsCalendarConnection::eventNotFoundMessage};
        }
        Ref<ICalComponent> component(found);
        double length = 1800;
        Ref<ICalTime> oldStart(i_cal_component_get_dtstart(component.get()));
        Ref<ICalTime> oldEnd(e_cal_util_component_has_property(component.get(), I_CAL_DTEND_PROPERTY)
                                 ? i_cal_component_get_dtend(component.get())
                                 : nullptr);
        if (oldStart && oldEnd)
            length = seconds(oldEnd.get()) - seconds(oldStart.get());
        else if (oldStart && e_cal_util_component_has_property(component.get(), I_CAL_DURATION_PROPERTY)) {
            Ref<ICalDuration> duration(i_cal_component_get_duration(component.get()));
            length = double(i_cal_duration_as_int(duration.get()));
        }
        ICalTimezone *utc = i_cal_timezone_get_utc_timezone();
        const bool allDay = oldStart && i_cal_time_is_date(oldStart.get());
        Ref<ICalTime> begin(i_cal_time_new_from_timet_with_zone(time_t(std::llround(to)), allDay, allDay ? localZone : utc));
        Ref<ICalTime> finish(
            i_cal_time_new_from_timet_with_zone(time_t(std::llround(to + length)), allDay, allDay ? localZone : utc));
        i_cal_component_set_dtstart(component.get(), begin.get());
        if (e_cal_util_component_has_property(component.get(), I_CAL_DURATION_PROPERTY))
            e_cal_util_component_remove_property_by_kind(component.get(), I_CAL_DURATION_PROPERTY, TRUE);
        i_cal_component_set_dtend(component.get(), finish.get());
        const ECalObjModType scope = rid.isEmpty() ? E_CAL_OBJ_MOD_ALL : E_CAL_OBJ_MOD_THIS;
        if (!e_cal_client_modify_object_sync(holder->client, component.get(), scope, E_CAL_OPERATION_FLAG_NONE,
                                             cancellable, &error))
            return {{}, takeError(error, QStringLiteral("The event could not be moved."))};
        return {identifier, std::nullopt};
    }
};

/// The connection over one worker.
class LiveConnection final : public EdsCalendarConnection
{
public:
    explicit LiveConnection(Host host)
        : m_worker(std::make_unique<Worker>(std::move(host)))
    {
    }

    void start(const QTimeZone &zone) override
    {
        if (m_worker->thread.joinable())
            return;
        m_worker->zone = zone;
        m_worker->localZone = Worker::calendarZone(zone);
        m_worker->thread = std::thread([worker = m_worker.get()] { worker->run(); });
    }

    void reread(const QTimeZone &zone) override
    {
        m_worker->post([worker = m_worker.get(), zone, found = Worker::calendarZone(zone)] {
            worker->useZone(zone, found);
            if (worker->registry)
                worker->readAndPublish(true);
        });
    }

    EdsCalendarSnapshot snapshot() const override
    {
        std::lock_guard lock(m_worker->mutex);
        return m_worker->snapshot;
    }

    void addEvent(const QString &title, double start, double duration, const std::optional<QString> &calendarIdentifier,
                  std::function<void(CalendarWriteResult)> done) override
    {
        m_worker->post([worker = m_worker.get(), title, start, duration, calendarIdentifier, done] {
            CalendarWriteResult result = worker->add(title, start, duration, calendarIdentifier);
            if (!result.error)
                worker->readAndPublish(true);
            worker->toMain([done, result] { done(result); });
        });
    }

    void moveEvent(const QString &identifier, double to, std::function<void(CalendarWriteResult)> done) override
    {
        m_worker->post([worker = m_worker.get(), identifier, to, done] {
            CalendarWriteResult result = worker->move(identifier, to);
            if (!result.error)
                worker->readAndPublish(true);
            worker->toMain([done, result] { done(result); });
        });
    }

    void ensureLocalCalendar(const QString &title, std::function<void(std::optional<QString>, QString)> done) override
    {
        m_worker->post([worker = m_worker.get(), title, done] {
            std::optional<QString> id;
            QString detail;
            worker->ensureCalendar(title, id, detail);
            worker->toMain([done, id, detail] { done(id, detail); });
        });
    }

    void removeEvent(const QString &identifier, const QString &titlePrefix,
                     std::function<void(bool, QString)> done) override
    {
        m_worker->post([worker = m_worker.get(), identifier, titlePrefix, done] {
            QString detail;
            const bool removed = worker->remove(identifier, titlePrefix, detail);
            if (removed)
                worker->readAndPublish(true);
            worker->toMain([done, removed, detail] { done(removed, detail); });
        });
    }

private:
    std::unique_ptr<Worker> m_worker;
};

} // namespace

} // namespace ferrick::calendar

extern "C" __attribute__((visibility("default"))) ferrick::calendar::EdsCalendarConnection *
ferrick_calendar_connect(ferrick::calendar::EdsCalendarConnection::Host host)
{
    return new ferrick::calendar::LiveConnection(std::move(host));
}

static_assert(std::is_same_v<decltype(&ferrick_calendar_connect), ferrick::calendar::EdsCalendarModule::Connect>);

/*
 * Serves calendar reads and writes through a connection object made by a separately loaded module.
 * start() loads that module in the background, and connect() then runs on the main queue, leaving
 * either an m_connection or a message in m_failed. Event and calendar reads come from the
 * connection's snapshot and are empty without authorization. Writes are forwarded to the
 * connection, or answered with a reason when there is none. Observers of m_changed hear of a
 * failed load as well as of changes the connection reports.
 */
#include "FerrickCalendar/EdsCalendarStore.h"

#include "Platform/Logger.h"
#include "Platform/MainQueue.h"
#include "Platform/modules/LoadableModule.h"
#include "Platform/modules/ModuleFailureText.h"

namespace ferrick::calendar {

namespace {

const platform::Logger &log()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.calendar"), QStringLiteral("store"));
    return logger;
}

} // namespace

QString EdsCalendarStore::unavailableMessage(const QString &moduleFileName)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the file name would
    // stay as text.
    return QStringLiteral("The calendar is not available: its module %1 %2.")
        .arg(moduleFileName, platform::ModuleFailureText::state(moduleFileName));
}

EdsCalendarStore::EdsCalendarStore(Options options)
    : m_options(std::move(options))
    , m_handOff(std::make_shared<HandOff>())
{
    m_handOff->mainQueue = &m_options.mainQueue;
    m_handOff->alive = m_alive;
    m_handOff->store = this;
}

EdsCalendarStore::~EdsCalendarStore()
{
    {
        // A load still running answers to nobody.
        const std::lock_guard guard(m_handOff->mutex);
        // Taking the mutex waits out a callback that is just posting; one that comes later finds
        // null and returns without touching the queue.
        m_handOff->mainQueue = nullptr;
    }
    // Dropped here, while m_changed and the other members still exist, because host.changed holds
    // a bare this.
    m_connection.reset();
}

void EdsCalendarStore::start()
{
    // A failed load is final for this store: m_failed stays set, so another start() does not try
    // again.
    if (m_connection || m_failed.has_value() || m_loading)
        return;
    m_loading = true;
    // The module is read and loaded on a thread of its own: a load can take
    // long (a slow disk, a file that is not what it should be), and the main
    // thread never waits on one. Its answer comes back through the main queue
    // while the store lives.
    platform::LoadableModule::entryInBackground(
        m_options.moduleFileName, EdsCalendarModule::connectEntry,
        [handOff = m_handOff](std::variant<void *, QString> entry) {
            const std::lock_guard guard(handOff->mutex);
            if (!handOff->mainQueue)
                return;
            handOff->mainQueue->post([weak = std::weak_ptr<void>(handOff->alive), store = handOff->store,
                                      entry = std::move(entry)] {
                // The store can be destroyed between the post and this task. The lock is only a
                // test and is not held during connect(), so the store must be destroyed on the
                // thread that runs the queue.
                if (weak.lock())
                    store->connect(entry);
            });
        });
}

void EdsCalendarStore::connect(const std::variant<void *, QString> &entry)
{
    m_loading = false;
    if (const QString *why = std::get_if<QString>(&entry)) {
        log().error(QStringLiteral("the calendar module could not be loaded: %1").arg(*why));
        // The detailed cause goes to the log only; callers get this message through unavailable()
        // and unavailableReason().
        m_failed = unavailableMessage(m_options.moduleFileName);
        // Ready and empty, as when the service does not answer.
        m_changed.emit();
        return;
    }
    EdsCalendarConnection::Host host;
    // Tasks still queued when the store goes away are dropped by the same test, so they may refer
    // to the connection's state.
    host.toMain = [queue = &m_options.mainQueue, weak = std::weak_ptr<void>(m_alive)](std::function<void()> task) {
        queue->post([weak, task = std::move(task)] {
            if (weak.lock())
                task();
        });
    };
    host.now = m_options.now;
    host.notice = [](const QString &line) { log().notice(line); };
    host.changed = [this] { m_changed.emit(); };
    // The compiler cannot check this cast: the module's entry must have exactly the Connect
    // signature.
    const auto connect = reinterpret_cast<EdsCalendarModule::Connect>(std::get<void *>(entry));
    m_connection.reset(connect(std::move(host)));
    // The zone is passed as it is now; a later change reaches the connection only through
    // reread().
    m_connection->start(m_options.zone());
}

bool EdsCalendarStore::isReady() const
{
    // A failed load counts as ready, so a caller waiting for readiness is not left waiting.
    return m_failed.has_value() || snapshot().ready;
}

void EdsCalendarStore::reread()
{
    if (m_connection)
        m_connection->reread(m_options.zone());
}

EdsCalendarSnapshot EdsCalendarStore::snapshot() const
{
    return m_connection ? m_connection->snapshot() : EdsCalendarSnapshot{};
}

QString EdsCalendarStore::unavailable() const
{
    // Always yields text for a refused write, even while loading, when unavailableReason() is
    // still empty.
    return m_failed.value_or(QStringLiteral("The calendar is not connected yet."));
}

bool EdsCalendarStore::isAuthorized() const
{
    // With no isAuthorized callback set, access counts as denied.
    return m_options.isAuthorized && m_options.isAuthorized();
}

void EdsCalendarStore::requestAccess(std::function<void(bool)> completion)
{
    if (m_options.requestAccess)
        m_options.requestAccess(std::move(completion));
    else
        completion(isAuthorized());
}

QList<CalendarEvent> EdsCalendarStore::todaysEvents() const
{
    // Asked on every read, so withdrawn access hides events the snapshot still holds.
    if (!isAuthorized())
        return {};
    return snapshot().events;
}

QList<CalendarInfo> EdsCalendarStore::allCalendars() const
{
    if (!isAuthorized())
        return {};
    return snapshot().calendars;
}

std::optional<QString> EdsCalendarStore::unavailableReason() const
{
    return m_failed;
}

bool EdsCalendarStore::canWrite() const
{
    if (!isAuthorized())
        return false;
    return snapshot().defaultCalendar.has_value();
}

QList<WritableCalendarInfo> EdsCalendarStore::writableCalendars() const
{
    if (!isAuthorized())
        return {};
    return snapshot().writable;
}

bool EdsCalendarStore::isOpening(const QString &calendarIdentifier) const
{
    return isAuthorized() && snapshot().opening.contains(calendarIdentifier);
}

void EdsCalendarStore::addEvent(const QString &title, double start, double duration,
                                const std::optional<QString> &calendarIdentifier, Completion done)
{
    // Authorization is tested first, so a caller lacking both access and a connection hears about
    // access. Either refusal calls done before this returns.
    if (!isAuthorized()) {
        done({{}, notAuthorizedMessage});
        return;
    }
    if (!m_connection) {
        done({{}, unavailable()});
        return;
    }
    m_connection->addEvent(title, start, duration, calendarIdentifier, std::move(done));
}

void EdsCalendarStore::moveEvent(const QString &identifier, double to, Completion done)
{
    if (!isAuthorized()) {
        done({{}, notAuthorizedMessage});
        return;
    }
    if (!m_connection) {
        done({{}, unavailable()});
        return;
    }
    m_connection->moveEvent(identifier, to, std::move(done));
}

void EdsCalendarStore::ensureLocalCalendar(const QString &title,
                                           std::function<void(std::optional<QString>, QString)> done)
{
    if (!m_connection) {
        // Failure is an empty identifier plus the reason, also delivered before this returns.
        done(std::nullopt, unavailable());
        return;
    }
    m_connection->ensureLocalCalendar(title, std::move(done));
}

void EdsCalendarStore::removeEvent(const QString &identifier, const QString &titlePrefix,
                                   std::function<void(bool, QString)> done)
{
    if (!m_connection) {
        done(false, unavailable());
        return;
    }
    m_connection->removeEvent(identifier, titlePrefix, std::move(done));
}

core::Subscription EdsCalendarStore::observeChanges(std::function<void()> handler)
{
    return m_changed.connect(std::move(handler));
}

} // namespace ferrick::calendar

#pragma once

#include "FerrickCalendar/CalendarController.h"
#include "FerrickCalendar/CalendarEvent.h"
#include "FerrickCalendar/CalendarTestStore.h"
#include "FerrickCalendar/EdsCalendarConnection.h"
#include "FerrickCoreTypes/Signal.h"

#include <QTimeZone>

#include <memory>
#include <mutex>
#include <variant>

namespace ferrick::platform {
class MainQueue;
}

namespace ferrick::calendar {

/// The calendars of the desktop's calendar service (Evolution Data Server,
/// which the desktop calendar, mail program and online accounts share). Every
/// call into the service runs on one worker thread with its own main context,
/// since they are bus calls that may wait on servers. Live views over today's
/// window keep the snapshot that `todaysEvents()` and `allCalendars()` answer
/// from; their changes are told as store changes. A write completes on the
/// main thread after the snapshot was read again, so the reload after it shows
/// it. Repeating events are expanded per occurrence; an event's identifier
/// names its calendar, its UID and (for an occurrence) its recurrence, so a
/// move changes only that occurrence.
///
/// The calls into the service live in the calendar module (EdsCalendarConnection),
/// loaded by the first start(). When it cannot be loaded the calendar is
/// unavailable: the store is ready and empty, unavailableReason() says why,
/// and every write fails with unavailableMessage().
class EdsCalendarStore final : public CalendarReading,
                               public CalendarWriting,
                               public CalendarChangeSource,
                               public CalendarTestStore
{
public:
    static inline const QString notAuthorizedMessage = QStringLiteral("Ondrel does not have calendar access.");
    static inline const QString noWritableCalendarMessage = EdsCalendarConnection::noWritableCalendarMessage;
    static inline const QString eventNotFoundMessage = EdsCalendarConnection::eventNotFoundMessage;
    /// What the store says, and a write answers, when the calendar module
    /// could not be loaded: whether it is missing or broken.
    static QString unavailableMessage(const QString &moduleFileName);

    struct Options {
        platform::MainQueue &mainQueue;
        /// Whether Ondrel holds the calendar grant (asked on every use).
        std::function<bool()> isAuthorized;
        /// Asks for the grant; may be empty (answers with the grant as it stands).
        std::function<void(std::function<void(bool)>)> requestAccess;
        std::function<double()> now;
        /// The time zone today's window and floating times are read in; asked
        /// on the main thread at start and on every `reread()`, so a changed
        /// zone moves the window.
        std::function<QTimeZone()> zone = [] { return QTimeZone::systemTimeZone(); };
        /// The module file the connection is loaded from.
        QString moduleFileName = QString::fromLatin1(EdsCalendarModule::moduleFileName);
    };

    explicit EdsCalendarStore(Options options);
    /// Stops the connection's worker and waits for it.
    ~EdsCalendarStore() override;
    EdsCalendarStore(const EdsCalendarStore &) = delete;
    EdsCalendarStore &operator=(const EdsCalendarStore &) = delete;

    /// Loads the calendar module and connects to the service in the
    /// background; the snapshot fills when it answers. A module that cannot
    /// be loaded is told as a change (the store is then ready and empty).
    void start();
    /// Whether the service answered and the snapshot was read at least once
    /// (or the module could not be loaded).
    bool isReady() const;
    /// Reads the snapshot again in the zone the zone source answers now (after
    /// midnight, a clock set or a time-zone change the window moves).
    void reread();

    bool isAuthorized() const override;
    void requestAccess(std::function<void(bool)> completion) override;
    QList<CalendarEvent> todaysEvents() const override;
    QList<CalendarInfo> allCalendars() const override;
    std::optional<QString> unavailableReason() const override;

    bool canWrite() const override;
    QList<WritableCalendarInfo> writableCalendars() const override;
    bool isOpening(const QString &calendarIdentifier) const override;
    void addEvent(const QString &title, double start, double duration, const std::optional<QString> &calendarIdentifier,
                  Completion done) override;
    void moveEvent(const QString &identifier, double to, Completion done) override;

    void ensureLocalCalendar(const QString &title,
                             std::function<void(std::optional<QString> id, QString detail)> done) override;
    void removeEvent(const QString &identifier, const QString &titlePrefix,
                     std::function<void(bool removed, QString detail)> done) override;

    /// The store's views saw a change (on the main thread).
    [[nodiscard]] core::Subscription observeChanges(std::function<void()> handler) override;

private:
    /// Where a module load on its own thread hands its answer: the main queue
    /// while the store lives, null once it is gone.
    struct HandOff {
        std::mutex mutex;
        platform::MainQueue *mainQueue = nullptr;
        std::weak_ptr<void> alive;
        EdsCalendarStore *store = nullptr;
    };

    /// On the main thread, with the loaded module's connect entry or why it could not be loaded.
    void connect(const std::variant<void *, QString> &entry);
    EdsCalendarSnapshot snapshot() const;
    /// Why nothing can be written: the module could not be loaded, or the store was not started.
    QString unavailable() const;

    Options m_options;
    core::Signal<> m_changed;
    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
    /// Why the module could not be loaded, once it failed.
    std::optional<QString> m_failed;
    bool m_loading = false;
    std::shared_ptr<HandOff> m_handOff;
    /// Last, so it stops (and its worker's last posts are made) before the rest goes.
    std::unique_ptr<EdsCalendarConnection> m_connection;
};

} // namespace ferrick::calendar

/*
 * Runs the calendar store against a real desktop calendar service that sees only seeded folders
 * and a private bus. The suite first redirects the environment, then writes a calendar file, then
 * starts the bus; the fixture's helpers start stores and turn their callbacks into plain return
 * values. Folders and bus are shared by the whole suite, so events and calendars written by one
 * test are still there for the next. Each test therefore looks events up by title rather than by
 * position or count. The last test needs no service, because it checks the store without its
 * module.
 */
#include "../Platform/PrivateSessionBus.h"
#include "FerrickCalendar/CalendarEventFormatter.h"
#include "FerrickCalendar/EdsCalendarStore.h"
#include "Platform/QtMainQueue.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The calendar service's library allocates in threads of its own through
// GLib, built without frame pointers: the leak checker records such stacks in
// full only with the slow unwinder, and the suppressions (tests/sanitizers/)
// need the full stack to tell that library's leak from ours.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
#endif

namespace ferrick::calendar {
namespace {

using platform::dbustest::PrivateSessionBus;
using platform::dbustest::waitUntil;

// Used as the name of the source file and of the data folder, which must agree for the service to
// link them. Tests also expect it back as the calendar's id.
const QString workId = QStringLiteral("ondrel-test-work");

// Converts to UTC first, so the closing Z is true: 09:00 in a UTC+1 zone on 10 March 2026 becomes
// 20260310T080000Z. The quotes keep T and Z as literal letters in the format.
QString stamp(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

/// A desktop calendar service of our own: private folders seeded with one
/// local calendar, then a private bus whose activated services take them.
class EdsCalendarStoreTest : public testing::Test
{
protected:
    // The order of steps matters: old values are saved before they are overwritten, and the
    // calendar is on disk before the bus exists, so a service activated later finds both the
    // folders and the data.
    static void SetUpTestSuite()
    {
        home = new QTemporaryDir;
        const QString root = home->path();
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            saved.append(qgetenv(name));
        qputenv("HOME", root.toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toUtf8());
        seed(root);
        bus = new PrivateSessionBus;
    }
    static void TearDownTestSuite()
    {
        // The bus goes before the temporary folder, whose destructor deletes the files that the
        // services work with.
        delete bus;
        bus = nullptr;
        // Must list the names in the same order as SetUpTestSuite, because saved is read by index:
        // saved[1] belongs to XDG_CONFIG_HOME.
        const char *names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
        for (int i = 0; i < 5; ++i)
            if (!saved[i].isEmpty())
                qputenv(names[i], saved[i]);
        delete home;
        home = nullptr;
    }
    // Returns void because a fatal assertion needs that. Such a failure leaves this function but
    // not its caller, so seeding goes on with the next file. The parent folders are made first
    // since opening a file does not create them.
    static void write(const QString &path, const QString &text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    // Seeds three kinds of event: a single one today at 09:00 for 30 minutes, a daily one at 10:00
    // for 15 minutes fixed in UTC, and a daily one in floating time. The floating one follows the
    // reader's zone, which the zone tests rely on.
    static void seed(const QString &root)
    {
        write(root + QStringLiteral("/config/evolution/sources/") + workId + QStringLiteral(".source"),
              QStringLiteral("[Data Source]\nDisplayName=Work\nEnabled=true\nParent=local-stub\n\n"
                             "[Calendar]\nBackendName=local\nColor=#becedd\nSelected=true\n"));
        const QDate today = QDate::currentDate();
        const QDateTime nine(today, QTime(9, 0));
        // The series begins seven days ago, so a store whose clock is set back by seven days reads
        // its first occurrence.
        const QDateTime daily(today.addDays(-7), QTime(10, 0));
        write(root + QStringLiteral("/data/evolution/calendar/") + workId + QStringLiteral("/calendar.ics"),
              QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Ondrel//Test//EN\r\n"
                             "BEGIN:VEVENT\r\nUID:single-1\r\nDTSTAMP:%1\r\nDTSTART:%1\r\nDTEND:%2\r\n"
                             "SUMMARY:Planning\r\nDESCRIPTION:https://meet.google.com/abc-defg-hij\r\nEND:VEVENT\r\n"
                             "BEGIN:VEVENT\r\nUID:daily-1\r\nDTSTAMP:%3\r\nDTSTART:%3\r\nDTEND:%4\r\n"
                             "RRULE:FREQ=DAILY\r\nSUMMARY:Standup\r\nEND:VEVENT\r\n"
                             // Floating time: 10:00 in whatever zone the reader is in.
                             "BEGIN:VEVENT\r\nUID:floating-1\r\nDTSTAMP:20200101T000000Z\r\n"
                             "DTSTART:20200101T100000\r\nDTEND:20200101T101500\r\nRRULE:FREQ=DAILY\r\n"
                             "SUMMARY:Floating\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                  .arg(stamp(nine), stamp(nine.addSecs(1800)), stamp(daily), stamp(daily.addSecs(900))));
    }

    void SetUp() override { ONDREL_REQUIRE_PRIVATE_BUS(bus); }

    // The shift moves the store's clock by whole days of 86400 seconds, so its idea of today
    // becomes another day: 1 reads tomorrow, -7 reads a week ago. Waiting for readiness alone is
    // not enough, since tests look at events straight away; each day read here holds at least one
    // daily event. A timeout records a failure but still returns the store.
    std::unique_ptr<EdsCalendarStore> makeStore(double shiftDays = 0)
    {
        auto store = std::make_unique<EdsCalendarStore>(EdsCalendarStore::Options{
            queue, [] { return true; }, {},
            [shiftDays] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 + shiftDays * 86400; }});
        store->start();
        EdsCalendarStore *raw = store.get();
        EXPECT_TRUE(waitUntil([raw] { return raw->isReady() && !raw->todaysEvents().isEmpty(); }, std::chrono::seconds(30)));
        return store;
    }
    // Used for failure messages; the start is cut to whole seconds.
    static QString describe(const QList<CalendarEvent> &events)
    {
        QStringList out;
        for (const CalendarEvent &e : events)
            out << QStringLiteral("%1@%2").arg(e.title).arg(qint64(e.start));
        return out.join(QStringLiteral(", "));
    }
    // Gives a copy of the first match, or nothing, so callers must check before reading through
    // the result unless the event is certain to be there.
    static std::optional<CalendarEvent> titled(const QList<CalendarEvent> &events, const QString &title)
    {
        for (const CalendarEvent &e : events)
            if (e.title == title)
                return e;
        return std::nullopt;
    }
    // Makes a write synchronous: the caller passes a function that starts it with the given
    // completion, and this waits up to 30 seconds for the answer. A timeout gives an error of "no
    // answer", so later checks on the error fail with a readable text.
    CalendarWriteResult wait(std::function<void(CalendarWriting::Completion)> write)
    {
        std::optional<CalendarWriteResult> result;
        write([&](CalendarWriteResult r) { result = r; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, std::chrono::seconds(30)));
        return result.value_or(CalendarWriteResult{{}, QStringLiteral("no answer")});
    }

    static inline QTemporaryDir *home = nullptr;
    static inline PrivateSessionBus *bus = nullptr;
    static inline QList<QByteArray> saved;
    platform::QtMainQueue queue;
};

TEST_F(EdsCalendarStoreTest, ReadsTodayAddsAndMovesOnlyTodaysOccurrence)
{
    auto store = makeStore();
    const QList<CalendarEvent> events = store->todaysEvents();
    const auto planning = titled(events, QStringLiteral("Planning"));
    const auto standup = titled(events, QStringLiteral("Standup"));
    ASSERT_TRUE(planning);
    ASSERT_TRUE(standup);
    EXPECT_EQ(planning->calendarTitle, QStringLiteral("Work"));
    EXPECT_EQ(planning->notes, QStringLiteral("https://meet.google.com/abc-defg-hij"));
    EXPECT_EQ(planning->end - planning->start, 1800);
    const QList<CalendarInfo> calendars = store->allCalendars();
    EXPECT_TRUE(std::any_of(calendars.begin(), calendars.end(), [](const CalendarInfo &c) { return c.id == workId; }));
    EXPECT_TRUE(store->canWrite());

    // Moving today's occurrence of the daily event leaves the series where it is.
    const double todayStart = standup->start;
    // The identifier stands for one occurrence, not the series, so only today's start may change,
    // from 10:00 to 11:00.
    const CalendarWriteResult moved = wait([&](auto done) { store->moveEvent(*standup->identifier, todayStart + 3600, done); });
    EXPECT_FALSE(moved.error) << moved.error.value_or(QString()).toStdString();
    EXPECT_EQ(titled(store->todaysEvents(), QStringLiteral("Standup"))->start, todayStart + 3600);
    // Fresh stores read the neighbouring days from the service, which shows what was really
    // written and not what the first store holds in memory. The series is fixed in UTC, so its
    // occurrences lie exactly 86400 seconds apart even across a change to summer time.
    auto tomorrow = makeStore(1);
    EXPECT_EQ(titled(tomorrow->todaysEvents(), QStringLiteral("Standup"))->start, todayStart + 86400);
    auto firstDay = makeStore(-7);
    EXPECT_EQ(titled(firstDay->todaysEvents(), QStringLiteral("Standup"))->start, todayStart - 7 * 86400);

    // An occurrence moved out of today leaves today's list at once.
    const auto movedStandup = titled(store->todaysEvents(), QStringLiteral("Standup"));
    const CalendarWriteResult away =
        wait([&](auto done) { store->moveEvent(*movedStandup->identifier, todayStart + 2 * 86400, done); });
    EXPECT_FALSE(away.error);
    EXPECT_FALSE(titled(store->todaysEvents(), QStringLiteral("Standup")));

    // Quick add writes into the chosen calendar and shows at once.
    const CalendarWriteResult added =
        wait([&](auto done) { store->addEvent(QStringLiteral("Dentist"), todayStart + 7200, 1800, workId, done); });
    EXPECT_FALSE(added.error);
    EXPECT_TRUE(titled(store->todaysEvents(), QStringLiteral("Dentist")));
    // The returned identifier carries the calendar's uid, which shows that the event went into the
    // calendar that was asked for.
    EXPECT_EQ(CalendarEventIdentifier::decode(added.identifier)->calendarUid, workId);

    // The identifier is well formed and names an existing calendar, so the unknown event uid is
    // the one thing that can fail.
    const CalendarWriteResult missing = wait([&](auto done) {
        store->moveEvent(CalendarEventIdentifier{workId, QStringLiteral("gone"), {}}.encoded(), todayStart, done);
    });
    EXPECT_EQ(missing.error, EdsCalendarStore::eventNotFoundMessage);
}

TEST_F(EdsCalendarStoreTest, TheTestCalendarIsMadeOnceAndOnlyPrefixedEventsAreRemoved)
{
    auto store = makeStore();
    // Waits for the answer as the fixture's wait() does, but this callback has another shape: an
    // optional id and a detail text. No id means failure.
    auto ensure = [&](const QString &title) {
        std::optional<std::pair<std::optional<QString>, QString>> answer;
        store->ensureLocalCalendar(title, [&](std::optional<QString> id, QString detail) { answer.emplace(id, detail); });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, std::chrono::seconds(30)));
        return answer.value_or(std::pair<std::optional<QString>, QString>{std::nullopt, QStringLiteral("no answer")});
    };
    // The prefix, with its dash and trailing space, is the guard: an event whose title lacks it
    // must be left alone whatever identifier is passed.
    auto remove = [&](const QString &identifier) {
        std::optional<std::pair<bool, QString>> answer;
        store->removeEvent(identifier, QStringLiteral("Gate \u2014 "),
                           [&](bool removed, QString detail) { answer.emplace(removed, detail); });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, std::chrono::seconds(30)));
        return answer.value_or(std::pair{false, QStringLiteral("no answer")});
    };

    const auto made = ensure(QStringLiteral("Scratch"));
    ASSERT_TRUE(made.first) << made.second.toStdString();
    EXPECT_NE(*made.first, workId);
    EXPECT_EQ(ensure(QStringLiteral("Scratch")).first, made.first) << "found again by its title, not made twice";
    EXPECT_EQ(ensure(QStringLiteral("Work")).first, workId) << "a writable calendar of that title is used";
    // Polled because the list of calendars may catch up later than the answer. A count of exactly
    // 1 also catches a duplicate made by the second request.
    EXPECT_TRUE(waitUntil([&] {
        const QList<CalendarInfo> calendars = store->allCalendars();
        return std::count_if(calendars.begin(), calendars.end(),
                             [](const CalendarInfo &c) { return c.title == QStringLiteral("Scratch"); })
            == 1;
    }));

    // Placed 10 minutes into the 09:00 event, so it surely falls within today and shows in today's
    // list.
    const double start = titled(store->todaysEvents(), QStringLiteral("Planning"))->start + 600;
    const CalendarWriteResult added = wait(
        [&](auto done) { store->addEvent(QStringLiteral("Gate \u2014 probe"), start, 900, made.first, done); });
    ASSERT_FALSE(added.error);
    const auto probe = titled(store->todaysEvents(), QStringLiteral("Gate \u2014 probe"));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->calendarTitle, QStringLiteral("Scratch"));

    EXPECT_EQ(remove(added.identifier), (std::pair{true, QString()}));
    EXPECT_FALSE(titled(store->todaysEvents(), QStringLiteral("Gate \u2014 probe")));
    // Removing the same event again is a plain refusal with an explanation, not a success.
    EXPECT_EQ(remove(added.identifier),
              (std::pair{false, QStringLiteral("no event with that identifier \u2014 it may already be gone")}));
    const auto planning = titled(store->todaysEvents(), QStringLiteral("Planning"));
    // This event exists and its identifier is valid, so the title check is what refuses it; the
    // line after confirms that it is still there.
    EXPECT_EQ(remove(*planning->identifier),
              (std::pair{false, QStringLiteral("that event was not created by this channel, so it was left alone")}));
    EXPECT_TRUE(titled(store->todaysEvents(), QStringLiteral("Planning")));
    EXPECT_EQ(remove(QStringLiteral("not an identifier")).first, false);
}

TEST_F(EdsCalendarStoreTest, StoresStartedTogetherEachReadToday)
{
    // The first zone lookups of the process, on every worker at once (the
    // application and its test channel each start a store at launch), of a
    // zone the calendar library finds only in the system's zone files.
    const QTimeZone zone("Etc/UTC");
    ASSERT_TRUE(zone.isValid());
    std::vector<std::unique_ptr<EdsCalendarStore>> stores;
    // All stores are built before the first is started, so that the starts follow each other
    // closely and their first zone lookups overlap.
    for (int i = 0; i < 8; ++i)
        stores.push_back(std::make_unique<EdsCalendarStore>(EdsCalendarStore::Options{
            queue, [] { return true; }, {}, [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; },
            [zone] { return zone; }}));
    for (const auto &store : stores)
        store->start();
    // Each store must show the floating event for itself; one that failed its zone lookup would
    // not be hidden by the others.
    for (const auto &store : stores)
        EXPECT_TRUE(waitUntil([&] { return titled(store->todaysEvents(), QStringLiteral("Floating")).has_value(); },
                              std::chrono::seconds(30)));
}

TEST_F(EdsCalendarStoreTest, AZoneChangeRereadsTodayInTheNewZone)
{
    // 25 hours apart and without summer time: the two zones' days never coincide.
    const QTimeZone east("Pacific/Kiritimati");
    const QTimeZone west("Pacific/Pago_Pago");
    ASSERT_TRUE(east.isValid() && west.isValid());
    // The moment is frozen, so a midnight passing during the test cannot change which days are
    // compared.
    const double now = double(QDateTime::currentSecsSinceEpoch());
    // Gives the day as a half-open range, from its midnight up to the next midnight in that zone.
    auto day = [now](const QTimeZone &zone) {
        const QDate date = QDateTime::fromSecsSinceEpoch(qint64(now), zone).date();
        return std::pair{double(QDateTime(date, QTime(0, 0), zone).toSecsSinceEpoch()),
                         double(QDateTime(date.addDays(1), QTime(0, 0), zone).toSecsSinceEpoch())};
    };
    auto tenOClock = [now](const QTimeZone &zone) {
        return double(QDateTime(QDateTime::fromSecsSinceEpoch(qint64(now), zone).date(), QTime(10, 0), zone)
                          .toSecsSinceEpoch());
    };
    // The store's callback holds this variable by reference, so assigning to it later changes the
    // zone the store sees. It is declared before the store and so outlives it.
    QTimeZone zone = east;
    EdsCalendarStore store(EdsCalendarStore::Options{queue, [] { return true; }, {}, [now] { return now; },
                                                     [&zone] { return zone; }});
    store.start();
    ASSERT_TRUE(waitUntil([&] { return titled(store.todaysEvents(), QStringLiteral("Floating")).has_value(); },
                          std::chrono::seconds(30)));
    EXPECT_EQ(titled(store.todaysEvents(), QStringLiteral("Floating"))->start, tenOClock(east));

    // An event inside the eastern day that the western day does not hold.
    const auto [eastStart, eastEnd] = day(east);
    const auto [westStart, westEnd] = day(west);
    // Example: at 10:30 UTC on 10 March the eastern day runs from 10:00 UTC that day to 10:00 UTC
    // on the 11th, and the western day ends at 11:00 UTC on the 10th. The first choice, 10:30 UTC,
    // lies in both, so the event moves to 09:00 UTC on the 11th. At 12:00 UTC the western day
    // starts at 11:00, and 10:30 can stay.
    double at = eastStart + 1800;
    if (at >= westStart && at < westEnd)
        at = eastEnd - 3600;
    ASSERT_FALSE(at >= westStart && at < westEnd);
    const CalendarWriteResult added =
        wait([&](auto done) { store.addEvent(QStringLiteral("East only"), at, 1800, workId, done); });
    ASSERT_FALSE(added.error);
    ASSERT_TRUE(titled(store.todaysEvents(), QStringLiteral("East only")));

    zone = west;
    store.reread();
    EXPECT_TRUE(waitUntil(
        [&] {
            // One snapshot serves both lookups, so the missing event and the shifted one are
            // judged on the same list. The old list may stay until the reread ends, hence the
            // polling.
            const QList<CalendarEvent> events = store.todaysEvents();
            const auto floating = titled(events, QStringLiteral("Floating"));
            return !titled(events, QStringLiteral("East only")) && floating && floating->start == tenOClock(west);
        },
        std::chrono::seconds(30)))
        << "today's events are still read in the zone the store started in: " << describe(store.todaysEvents()).toStdString()
        << " (10:00 west " << qint64(tenOClock(west)) << ")";
}

TEST(EdsCalendarStoreModuleTest, WithoutItsModuleTheCalendarIsReadyEmptyAndRefusesWrites)
{
    platform::QtMainQueue queue;
    const QString missing = QStringLiteral("ondrel-missing.so");
    EdsCalendarStore::Options options{queue, [] { return true; }, {}, [] { return 0.0; }};
    options.moduleFileName = missing;
    EdsCalendarStore store(std::move(options));
    int told = 0;
    // Observed before start(), so the single notice that the store has settled cannot be missed.
    const core::Subscription subscription = store.observeChanges([&] { ++told; });
    store.start();

    EXPECT_TRUE(waitUntil([&] { return told == 1; }));
    EXPECT_TRUE(store.isReady());
    EXPECT_TRUE(store.todaysEvents().isEmpty());
    EXPECT_TRUE(store.allCalendars().isEmpty());
    EXPECT_FALSE(store.canWrite());
    std::optional<CalendarWriteResult> added;
    // A write without the module must still call back, with a message naming the file; silence
    // would leave a caller waiting for good.
    store.addEvent(QStringLiteral("Planning"), 0, 1800, std::nullopt, [&](CalendarWriteResult r) { added = r; });
    ASSERT_TRUE(waitUntil([&] { return added.has_value(); }));
    EXPECT_EQ(added->error, EdsCalendarStore::unavailableMessage(missing));
    EXPECT_TRUE(added->error->contains(missing));
    std::optional<QString> detail;
    store.ensureLocalCalendar(QStringLiteral("Test"), [&](std::optional<QString> id, QString why) {
        EXPECT_FALSE(id);
        detail = why;
    });
    ASSERT_TRUE(waitUntil([&] { return detail.has_value(); }));
    EXPECT_EQ(*detail, EdsCalendarStore::unavailableMessage(missing));
}

} // namespace
} // namespace ferrick::calendar

/*
 * Drives the calendar test channel the way an outside driver would: commands go in as
 * notifications, and each outcome is read back from a JSON file. `send` posts the command, waits
 * for background writes and parses the file; the other command helpers build its user info. The
 * store and the controller share one in-memory calendar, so an event added through the channel is
 * one the controller can list. Time has two sources: `now` is the time of day handed to the
 * channel, while `queue.advance` makes its timers fire. Single tests cover creation, deletion,
 * holds and stopping, and a parameterised suite covers refusals.
 */
#include "Platform/SnapshotWriter.h"
#include "FerrickApp/calendar/CalendarTestChannel.h"
#include "FerrickCalendar/CalendarController.h"
#include "FerrickCalendar/CalendarPreferences.h"
#include "FerrickCalendar/CalendarTestDoubles.h"
#include "FerrickCalendar/CalendarTestStore.h"
#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/FakeDistributedNotificationCenter.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ferrick::app {
namespace {

using calendar::test::at;
using platform::NotificationUserInfo;

const QString prefix = QStringLiteral("Ferrick gate \u2014 ");

/// The channel's own connection, writing into the same calendar in memory
/// that the controller reads: its own calendar made on first use, events
/// added, and events removed only under the channel's prefix.
class MemoryTestStore final : public calendar::CalendarTestStore
{
public:
    explicit MemoryTestStore(calendar::test::MemoryCalendar &memory)
        : m_memory(memory)
    {
    }
    // A set `refuse` answers before `made` is touched, so a refused calendar leaves no trace
    // there. Otherwise the reply comes at once with a fixed identifier, which the tests look for
    // in `addedTo`.
    void ensureLocalCalendar(const QString &title, std::function<void(std::optional<QString>, QString)> done) override
    {
        if (refuse)
            return done(std::nullopt, *refuse);
        // Asking again for the same title adds nothing, so `made` lists distinct calendars and not
        // the number of calls.
        if (!made.contains(title))
            made << title;
        done(QStringLiteral("ondrel-test"), {});
    }
    // With `saveError` set the reply carries an error and no identifier, and the calendar in
    // memory stays as it was. Otherwise the completion is handed on to the shared calendar, which
    // answers in its place.
    void addEvent(const QString &title, double start, double duration, const std::optional<QString> &calendarIdentifier,
                  calendar::CalendarWriting::Completion done) override
    {
        if (saveError)
            return done({{}, saveError});
        m_memory.addEvent(title, start, duration, calendarIdentifier, std::move(done));
    }
    void removeEvent(const QString &identifier, const QString &titlePrefix,
                     std::function<void(bool, QString)> done) override
    {
        // Noted before the search, so the list holds attempts: an unknown identifier or a refused
        // event is counted as well as a real removal.
        removals << identifier;
        for (qsizetype i = 0; i < m_memory.events.size(); ++i) {
            if (m_memory.events[i].identifier != identifier)
                continue;
            // The identifier alone does not allow a removal; the title must carry the prefix too.
            // The fixture's "Standup" event, found under "m", fails here and stays in the list.
            if (!m_memory.events[i].title.startsWith(titlePrefix))
                return done(false, QStringLiteral("that event was not created by this channel, so it was left alone"));
            // Returning straight after the removal limits a call to one event and keeps the loop
            // from going on with shifted indexes.
            m_memory.events.removeAt(i);
            return done(true, {});
        }
        done(false, QStringLiteral("no event with that identifier \u2014 it may already be gone"));
    }

    // The two errors stop a creation at different steps: `refuse` fails it while the calendar is
    // being obtained, `saveError` lets that succeed and fails the adding of the event. Both stay
    // in force until a test resets them.
    std::optional<QString> refuse;
    std::optional<QString> saveError;
    QStringList made;
    QStringList removals;

private:
    calendar::test::MemoryCalendar &m_memory;
};

// One row of the refusal suite. `name` becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores; `because` is the exact text expected after "refused: ".
struct RefusalCase {
    const char *name;
    NotificationUserInfo command;
    const char *because;
};
// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of
// `RefusalCase`. Without it a failing row would be printed as raw bytes.
void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

/// The channel over a calendar in memory; its outcomes go to a folder of the test's own.
class CalendarTestChannelFixture
{
protected:
    // The arming key is set and the first load done before the channel is made, so each test
    // starts with an armed channel and one listed event, "Standup" from 10:00 to 10:30.
    CalendarTestChannelFixture()
    {
        defaults.setValue(CalendarTestChannel::armingKey, true);
        memory->events = {calendar::test::meeting(QStringLiteral("Standup"), at(10), at(10, 30))};
        controller.loadIfAuthorized();
        // The time is passed as a lambda over `this`, so a test that assigns `now` changes what
        // the channel takes for the present without firing a timer.
        channel = CalendarTestChannel::make(
            CalendarTestChannel::Sources{controller, store, queue, [this] { return now; }, [] { return nullptr; }, [] {},
                                         {}, {}, folder.filePath(QStringLiteral("calendar.json"))},
            true, defaults, center);
    }
    QJsonObject send(const NotificationUserInfo &command)
    {
        // The outcome is written in the background. Without the wait below, the read could find
        // the file as the previous command left it.
        center.post(QStringLiteral("app.ferrick.test.calendar.command"), command);
        (void)ferrick::platform::SnapshotWriter::finishBackgroundWrites(std::chrono::seconds(20));
        QFile file(folder.filePath(QStringLiteral("calendar.json")));
        // A file that cannot be opened gives an empty object, whose values convert to false, 0 or
        // an empty string. Checking `command` as well tells a real negative outcome from no
        // outcome.
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    // The minutes travel as text, like the other values of a command, which lets a test send a
    // spelling such as "+007".
    QJsonObject create(const QString &tag, const QString &minutes = QStringLiteral("5"))
    {
        return send({{QStringLiteral("cmd"), QStringLiteral("createEvent")}, {QStringLiteral("tag"), tag},
                     {QStringLiteral("minutes"), minutes}});
    }
    QJsonObject remove(const QString &identifier)
    {
        return send({{QStringLiteral("cmd"), QStringLiteral("deleteEvent")}, {QStringLiteral("identifier"), identifier}});
    }
    QJsonObject suppress(bool value)
    {
        return send({{QStringLiteral("cmd"), QStringLiteral("suppressReload")},
                     {QStringLiteral("value"), value ? QStringLiteral("true") : QStringLiteral("false")}});
    }
    QStringList titles() const
    {
        QStringList out;
        for (const calendar::CalendarEvent &e : memory->events)
            out << e.title;
        return out;
    }

    platform::CaptureLogSink::Installed log;
    double now = at(9);
    QTemporaryDir folder;
    // The order of the members from here on matters. The queue refers to the clock, the controller
    // is built from `memory` and `defaults`, and the store keeps a plain reference to `*memory`.
    // The channel comes last, so it is destroyed first, while all it was given still exists.
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    platform::MemoryDefaultsStore defaults;
    platform::FakeDistributedNotificationCenter center;
    std::shared_ptr<calendar::test::MemoryCalendar> memory = std::make_shared<calendar::test::MemoryCalendar>();
    calendar::CalendarController controller{memory, memory, std::make_shared<calendar::test::RecordingOpener>(),
                                            std::make_shared<calendar::CalendarWritePreference>(defaults),
                                            std::make_shared<calendar::CalendarVisibilityPreference>(defaults)};
    std::shared_ptr<MemoryTestStore> store = std::make_shared<MemoryTestStore>(*memory);
    std::unique_ptr<CalendarTestChannel> channel;
};

// The shared fixture does not derive from `testing::Test`, because `TestWithParam` already does
// and a second `Test` base would make the class ambiguous. Each suite therefore adds its own
// GoogleTest base.
class CalendarTestChannelTest : public CalendarTestChannelFixture, public testing::TestWithParam<RefusalCase>
{
};

class CalendarTestChannelCommands : public CalendarTestChannelFixture, public testing::Test
{
};

// Follows two events from creation to their timed removal, and checks that the removal leaves the
// outcome file alone.
TEST_F(CalendarTestChannelCommands, CreatesInItsOwnCalendarAndDeletesWhatNobodyDeletedAfterTwoMinutes)
{
    ASSERT_TRUE(channel);
    const QJsonObject outcome = create(QStringLiteral("demo-1"));
    EXPECT_EQ(outcome.value("command").toString(), QStringLiteral("createEvent"));
    EXPECT_TRUE(outcome.value("created").toBool());
    EXPECT_TRUE(outcome.value("seen").toBool());
    EXPECT_FALSE(outcome.value("deleted").toBool());
    EXPECT_EQ(outcome.value("calendar").toString(), QStringLiteral("Ondrel Test"));
    EXPECT_EQ(outcome.value("detail").toString(), QString());
    // "Standup" and the new event: the controller has already reloaded when the outcome is
    // written, which is also why `seen` is true.
    EXPECT_EQ(outcome.value("eventCount").toInt(), 2);
    const QString identifier = outcome.value("identifier").toString();
    EXPECT_FALSE(identifier.isEmpty());
    EXPECT_EQ(store->made, QStringList{QStringLiteral("Ondrel Test")});
    ASSERT_EQ(memory->events.size(), 2);
    EXPECT_EQ(memory->events[1].title, prefix + QStringLiteral("demo-1"));
    // Five minutes after `now`, which is 9:00. The end at 9:20 gives the event a length of 15
    // minutes.
    EXPECT_EQ(memory->events[1].start, at(9, 5));
    EXPECT_EQ(memory->events[1].end, at(9, 20));
    EXPECT_EQ(memory->addedTo.last(), QStringLiteral("ondrel-test"));

    // A leading plus and zeros read as the number.
    const QJsonObject second = create(QStringLiteral("demo-2"), QStringLiteral("+007"));
    EXPECT_TRUE(second.value("created").toBool());
    EXPECT_EQ(memory->events.last().start, at(9, 7));

    // Both events were made without moving the queue's clock, so their timers end together. One
    // second earlier all three events are still there; at the full time only "Standup" is left.
    queue.advance(CalendarTestChannel::selfDeleteAfter - 1);
    EXPECT_EQ(memory->events.size(), 3);
    queue.advance(1);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Standup")});
    EXPECT_TRUE(log->contains(platform::LogLevel::Notice, QStringLiteral("self-deleted ") + identifier));
    // The driver never asked: the outcome of its last command stays.
    (void)ferrick::platform::SnapshotWriter::finishBackgroundWrites(std::chrono::seconds(20));
    QFile file(folder.filePath(QStringLiteral("calendar.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object(), second);
}

TEST_F(CalendarTestChannelCommands, DeletesOnlyItsOwnEventsAndADeletionEndsTheSelfDelete)
{
    const QString identifier = create(QStringLiteral("gone-soon")).value("identifier").toString();
    QJsonObject outcome = remove(identifier);
    EXPECT_EQ(outcome.value("command").toString(), QStringLiteral("deleteEvent"));
    EXPECT_EQ(outcome.value("identifier").toString(), identifier);
    EXPECT_TRUE(outcome.value("deleted").toBool());
    EXPECT_EQ(outcome.value("detail").toString(), QString());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Standup")});

    // The same identifier again: the store finds nothing to remove and its explanation reaches the
    // driver unchanged.
    outcome = remove(identifier);
    EXPECT_FALSE(outcome.value("deleted").toBool());
    EXPECT_EQ(outcome.value("detail").toString(), QStringLiteral("no event with that identifier \u2014 it may already be gone"));

    // Someone else's event is left alone, and the refusal is logged as an error.
    outcome = remove(QStringLiteral("m"));
    EXPECT_FALSE(outcome.value("deleted").toBool());
    EXPECT_EQ(outcome.value("detail").toString(),
              QStringLiteral("that event was not created by this channel, so it was left alone"));
    EXPECT_TRUE(log->contains(platform::LogLevel::Error, QStringLiteral("REFUSED to delete")));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Standup")});

    // The self-delete timer went with the first deletion.
    const qsizetype removals = store->removals.size();
    queue.advance(CalendarTestChannel::selfDeleteAfter);
    // Failed attempts are recorded too, so an unchanged size shows that the store was not even
    // asked again.
    EXPECT_EQ(store->removals.size(), removals);
    EXPECT_FALSE(log->contains(platform::LogLevel::Notice, QStringLiteral("self-deleted")));
}

TEST_F(CalendarTestChannelCommands, AHeldReloadKeepsTheListUntilReleasedOrUntilTheFailsafe)
{
    QJsonObject outcome = suppress(true);
    EXPECT_EQ(outcome.value("command").toString(), QStringLiteral("suppressReload"));
    EXPECT_TRUE(outcome.value("reloadSuppressed").toBool());
    EXPECT_TRUE(controller.reloadSuppressed());

    outcome = create(QStringLiteral("held"));
    EXPECT_TRUE(outcome.value("created").toBool());
    // The event exists in the calendar, hence `created`, but the held controller still lists only
    // "Standup", hence a count of 1.
    EXPECT_FALSE(outcome.value("seen").toBool()) << "the controller keeps what it shows";
    EXPECT_EQ(outcome.value("eventCount").toInt(), 1);

    outcome = suppress(false);
    EXPECT_FALSE(outcome.value("reloadSuppressed").toBool());
    EXPECT_FALSE(controller.reloadSuppressed());
    // The list is checked after an explicit refresh, so this shows that reloading works again and
    // not that the release itself reloads.
    controller.refresh();
    EXPECT_EQ(controller.events().size(), 2);

    // A hold the driver forgets ends 300 s after the last one, without a new outcome.
    suppress(true);
    // The second hold comes at 200 s. Had the first timer kept running, the hold would have ended
    // at 300 s; it still stands at 499 s and ends at 500 s, so the new hold replaced the old
    // timer.
    queue.advance(200);
    suppress(true);
    queue.advance(CalendarTestChannel::failsafeAfter - 1);
    EXPECT_TRUE(controller.reloadSuppressed());
    EXPECT_FALSE(log->contains(platform::LogLevel::Notice, QStringLiteral("lifting the reload suppression")));
    queue.advance(1);
    EXPECT_FALSE(controller.reloadSuppressed());
    EXPECT_TRUE(log->contains(platform::LogLevel::Notice, QStringLiteral("lifting the reload suppression")));
    (void)ferrick::platform::SnapshotWriter::finishBackgroundWrites(std::chrono::seconds(20));
    QFile file(folder.filePath(QStringLiteral("calendar.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject last = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(last.value("command").toString(), QStringLiteral("suppressReload"));
    // The file describes the last command and not the present state, so it still says true
    // although the controller has been released.
    EXPECT_TRUE(last.value("reloadSuppressed").toBool());
}

TEST_F(CalendarTestChannelCommands, StoppingLiftsTheHoldDeletesWhatIsPendingAndEndsTheCommands)
{
    create(QStringLiteral("one"));
    create(QStringLiteral("two"));
    suppress(true);
    ASSERT_EQ(memory->events.size(), 3);
    channel->stop();
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Standup")});
    EXPECT_FALSE(controller.reloadSuppressed());
    EXPECT_TRUE(log->contains(platform::LogLevel::Notice, QStringLiteral("the channel is shutting down")));
    // `send` finds the file as `suppress(true)` left it. That shows both that the stop wrote no
    // outcome and that the later creation was ignored.
    EXPECT_EQ(create(QStringLiteral("three")).value("command").toString(), QStringLiteral("suppressReload"))
        << "a command after the stop is not handled";
    EXPECT_EQ(memory->events.size(), 1);
    // This goes past the self-delete time as well as the failsafe, so a timer that outlived the
    // stop would have had its chance to act.
    queue.advance(CalendarTestChannel::failsafeAfter);
    EXPECT_EQ(memory->events.size(), 1);
}

TEST_F(CalendarTestChannelCommands, ACreationThatCannotBeMadeSaysWhyAndWritesNothing)
{
    // First failure: no calendar to write into. The store's own words become the detail, without
    // anything added.
    store->refuse = QStringLiteral("a calendar named \"Ondrel Test\" exists but does not accept events");
    QJsonObject outcome = create(QStringLiteral("blocked"));
    EXPECT_FALSE(outcome.value("created").toBool());
    EXPECT_EQ(outcome.value("detail").toString(), *store->refuse);
    EXPECT_EQ(outcome.value("identifier").toString(), QString());

    store->refuse.reset();
    // Second failure: the calendar is there but the event cannot be saved. Here the channel puts
    // "saving the event failed: " before the store's reason.
    store->saveError = QStringLiteral("the disk is full");
    outcome = create(QStringLiteral("unsaved"));
    EXPECT_FALSE(outcome.value("created").toBool());
    EXPECT_EQ(outcome.value("detail").toString(), QStringLiteral("saving the event failed: the disk is full"));

    // A start past midnight, even a minute away, is refused: the reader asks for today only.
    store->saveError.reset();
    // One minute after 23:59:30 is 00:00:30 on the next day, so even the smallest allowed number
    // of minutes crosses midnight.
    now = double(QDateTime(QDate(2026, 3, 10), QTime(23, 59, 30)).toSecsSinceEpoch());
    outcome = create(QStringLiteral("late"), QStringLiteral("1"));
    EXPECT_FALSE(outcome.value("created").toBool());
    EXPECT_EQ(outcome.value("detail").toString(),
              QStringLiteral("an event 1 minutes from now falls on the next day, which the reader is not asked for"));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Standup")});
    EXPECT_EQ(queue.pendingCount(), 0) << "no self-delete waits for an event never made";
}

TEST_P(CalendarTestChannelTest, ACommandItCannotCarryOutIsAnsweredWithTheReason)
{
    ASSERT_TRUE(channel);
    // A snapshot command goes first so that the file already holds another command's outcome.
    // Finding the refused command's name afterwards proves that the refusal itself was written.
    ASSERT_EQ(send({{QStringLiteral("cmd"), QStringLiteral("snapshot")}}).value("command"), QStringLiteral("snapshot"));

    const QJsonObject outcome = send(GetParam().command);
    EXPECT_EQ(outcome.value("command").toString(), GetParam().command.value(QStringLiteral("cmd")));
    EXPECT_EQ(outcome.value("detail").toString(), QStringLiteral("refused: ") + QString::fromUtf8(GetParam().because));
    // With the state as it stands, so that a driver waiting for an event sees why it is not there.
    EXPECT_EQ(outcome.value("state").toObject().value("events").toArray().size(), 1);
    // Guards the shift rows in particular: a refused command must not have moved an event before
    // answering.
    EXPECT_TRUE(memory->moves.isEmpty());
}

// Each row breaks one condition. With one event listed, index 1 is just past the end, while the
// row without seconds uses the valid index 0 so that the missing number is what gets reported. A
// missing index is quoted as an empty string, "TRUE" fails because the value is compared by case,
// and 241 minutes is one over the limit of 240.
INSTANTIATE_TEST_SUITE_P(
    Rows, CalendarTestChannelTest,
    testing::Values(
        RefusalCase{"ShiftPastTheList",
                    {{"cmd", "shift"}, {"index", "1"}, {"seconds", "60"}},
                    "there is no event at index \"1\" (1 listed)"},
        RefusalCase{"ShiftWithoutSeconds", {{"cmd", "shift"}, {"index", "0"}}, "a whole number of seconds is needed"},
        RefusalCase{"JoinWithoutIndex", {{"cmd", "join"}}, "there is no event at index \"\" (1 listed)"},
        RefusalCase{"QuickAddWithoutTheTab", {{"cmd", "quickAdd"}, {"text", "Dentist at 9"}}, "the Focus tab has not been opened"},
        RefusalCase{"HideWithoutValue", {{"cmd", "hide"}, {"calendar", "work"}},
                    "a calendar and a value of \"true\" or \"false\" are needed"},
        RefusalCase{"SuppressWithCapitals", {{"cmd", "suppressReload"}, {"value", "TRUE"}}, "the value is \"true\" or \"false\""},
        RefusalCase{"CreateTooFar", {{"cmd", "createEvent"}, {"tag", "a"}, {"minutes", "241"}},
                    "a tag of 1 to 64 letters, digits or \"-\" and 1 to 240 minutes are needed"},
        RefusalCase{"DeleteWithoutIdentifier", {{"cmd", "deleteEvent"}}, "an identifier is needed"},
        RefusalCase{"Unknown", {{"cmd", "explode"}}, "not a command of this channel"}),
    [](const testing::TestParamInfo<RefusalCase> &i) { return i.param.name; });

} // namespace
} // namespace ferrick::app

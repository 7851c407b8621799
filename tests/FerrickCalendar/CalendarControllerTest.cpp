/*
 * Exercises the calendar controller against an in-memory calendar that serves as both reader and
 * writer, so a write shows up at the reload after it. A load fetches the events, leaves out those
 * of hidden calendars and tells observers if the list changed. The answer to a write sets the undo
 * or the error message. Answers come at once unless `immediate` is turned off; then `complete()`
 * delivers them, which lets a test look at the state in between. `make()` builds the controller
 * over whatever the test has prepared so far.
 */
#include "CalendarTestDoubles.h"
#include "FerrickCalendar/CalendarController.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

namespace ferrick::calendar {
namespace {

using test::at;
using test::event;


class CalendarControllerTest : public testing::Test
{
protected:
    CalendarControllerTest()
    {
        // Only "A" can be written to. The event "loose" has neither calendar nor identifier, so
        // hiding a calendar cannot drop it and it cannot be moved.
        store->calendars = {{QStringLiteral("A"), QStringLiteral("Work")}, {QStringLiteral("B"), QStringLiteral("Home")}};
        store->writable = {{QStringLiteral("A"), QStringLiteral("Work")}};
        store->events = {event(QStringLiteral("a"), at(9), at(10), QStringLiteral("A"), QStringLiteral("A/a/")),
                         event(QStringLiteral("b"), at(11), at(12), QStringLiteral("B"), QStringLiteral("B/b/")),
                         event(QStringLiteral("loose"), at(13), at(14))};
    }
    // A second call destroys the earlier controller, so references returned before are dead, while
    // the store and the preferences carry over.
    CalendarController &make(bool withWriter = true)
    {
        controller = std::make_unique<CalendarController>(
            store, withWriter ? std::shared_ptr<CalendarWriting>(store) : nullptr, opener,
            std::make_shared<CalendarWritePreference>(defaults), visibility);
        subscription = controller->observe([this] { ++told; });
        return *controller;
    }
    QStringList titles() const
    {
        QStringList out;
        for (const CalendarEvent &e : controller->events())
            out.append(e.title);
        return out;
    }

    // Declared first because members are built in order and `visibility` is built from it.
    platform::MemoryDefaultsStore defaults;
    std::shared_ptr<test::MemoryCalendar> store = std::make_shared<test::MemoryCalendar>();
    std::shared_ptr<test::RecordingOpener> opener = std::make_shared<test::RecordingOpener>();
    std::shared_ptr<CalendarVisibilityPreference> visibility = std::make_shared<CalendarVisibilityPreference>(defaults);
    std::unique_ptr<CalendarController> controller;
    core::Subscription subscription;
    int told = 0;
};

TEST_F(CalendarControllerTest, LoadNeedsAccessAndKeepsAnEarlierListWithoutIt)
{
    CalendarController &c = make();
    store->authorized = false;
    c.loadIfAuthorized();
    EXPECT_FALSE(c.hasAccess());
    EXPECT_TRUE(c.events().isEmpty());
    store->authorized = true;
    c.loadIfAuthorized();
    EXPECT_TRUE(c.hasAccess());
    EXPECT_EQ(c.events().size(), 3);
    const int before = told;
    c.loadIfAuthorized(); // the same list: nobody is told
    EXPECT_EQ(told, before);
    // Access once found is remembered: a load without it clears neither the flag nor the list.
    store->authorized = false;
    c.loadIfAuthorized();
    EXPECT_TRUE(c.hasAccess());
    EXPECT_EQ(c.events().size(), 3);
}

TEST_F(CalendarControllerTest, RefreshRespectsSuppressionButLoadDoesNot)
{
    CalendarController &c = make();
    c.refresh();
    EXPECT_TRUE(c.events().isEmpty()); // access never found yet
    c.loadIfAuthorized();
    // Suppression holds back `refresh()`, so the removed event still counts among the 3; the
    // explicit load ignores it and finds 2.
    c.setReloadSuppressed(true);
    store->events.removeLast();
    c.refresh();
    EXPECT_EQ(c.events().size(), 3);
    c.loadIfAuthorized();
    EXPECT_EQ(c.events().size(), 2);
}

struct VisibilityRow {
    const char *name;
    QStringList hidden;
    QList<CalendarInfo> calendars;
    QStringList shown;
};

// The base fixture is already a `testing::Test`, so only the parameter interface is added;
// `TestWithParam` would bring in a second `Test` base.
class CalendarVisibilityTest : public CalendarControllerTest, public testing::WithParamInterface<VisibilityRow>
{
};

TEST_P(CalendarVisibilityTest, HiddenCalendarsDropTheirEventsUnlessEveryCalendarIsHidden)
{
    store->calendars = GetParam().calendars;
    visibility->setHiddenCalendarIdentifiers(QSet<QString>(GetParam().hidden.begin(), GetParam().hidden.end()));
    make().loadIfAuthorized();
    EXPECT_EQ(titles(), GetParam().shown);
}

const QList<CalendarInfo> bothCalendars{{QStringLiteral("A"), QStringLiteral("Work")}, {QStringLiteral("B"), QStringLiteral("Home")}};

// All events are shown once every listed calendar is hidden, as in "everyListedHidden", where the
// extra "X" makes no difference. An empty calendar list does not count as all hidden, so there "A"
// still loses its event.
INSTANTIATE_TEST_SUITE_P(
    Rows, CalendarVisibilityTest,
    testing::Values(
        VisibilityRow{"noneHidden", {}, bothCalendars, {"a", "b", "loose"}},
        VisibilityRow{"oneHidden", {"A"}, bothCalendars, {"b", "loose"}},
        VisibilityRow{"allHiddenShowsAll", {"A", "B"}, bothCalendars, {"a", "b", "loose"}},
        VisibilityRow{"noCalendarsListed", {"A"}, {}, {"b", "loose"}},
        VisibilityRow{"unknownHidden", {"X"}, bothCalendars, {"a", "b", "loose"}},
        VisibilityRow{"everyListedHidden", {"A", "X"}, {{QStringLiteral("A"), QStringLiteral("Work")}}, {"a", "b", "loose"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CalendarControllerTest, HidingChangesThePreferenceNowAndTheEventsAtTheNextLoad)
{
    CalendarController &c = make();
    c.loadIfAuthorized();
    c.setCalendarHidden(QStringLiteral("A"), true);
    EXPECT_TRUE(c.isCalendarHidden(QStringLiteral("A")));
    EXPECT_EQ(c.events().size(), 3);
    c.loadIfAuthorized();
    EXPECT_EQ(titles(), (QStringList{"b", "loose"}));
}

TEST_F(CalendarControllerTest, MoveLeavesAnUndoThatPutsTheEventBack)
{
    CalendarController &c = make();
    c.loadIfAuthorized();
    std::optional<bool> result;
    c.shiftEvent(c.events()[0], -900, [&](bool ok) { result = ok; });
    EXPECT_EQ(result, true);
    ASSERT_TRUE(c.pendingUndo());
    // The undo records identifier, title, old start, new start and offset: 9:00 less 900 seconds
    // is 8:45.
    EXPECT_EQ(*c.pendingUndo(), (CalendarWriteUndo{QStringLiteral("A/a/"), QStringLiteral("a"), at(9), at(8, 45), -900}));
    EXPECT_EQ(c.events()[0].start, at(8, 45)); // reloaded after the write
    // This moves the event from 8:45 back to 9:00 and replaces the first undo, so undoing returns
    // to 8:45. An undo leaves no undo of its own.
    c.shiftEvent(c.events()[0], 900);
    c.undoLastShift();
    EXPECT_EQ(c.events()[0].start, at(8, 45)); // only the last move is undone
    EXPECT_FALSE(c.pendingUndo());
    EXPECT_FALSE(c.lastWriteError());
}

TEST_F(CalendarControllerTest, WritesCompleteLaterAndOnlyThenReload)
{
    store->immediate = false;
    CalendarController &c = make();
    c.loadIfAuthorized();
    std::optional<bool> result;
    c.shiftEvent(c.events()[1], 3600, [&](bool ok) { result = ok; });
    // Checks that the optional is still empty, meaning the callback has not run, and not that it
    // reported false.
    EXPECT_FALSE(result);
    EXPECT_FALSE(c.pendingUndo());
    store->complete();
    EXPECT_EQ(result, true);
    EXPECT_EQ(c.events()[1].start, at(12));
    EXPECT_EQ(c.pendingUndo()->description(), QStringLiteral("Moved \u201Cb\u201D 1 hour later"));
}

TEST_F(CalendarControllerTest, UndoRefusesAnEventMovedElsewhereSince)
{
    CalendarController &c = make();
    c.loadIfAuthorized();
    c.shiftEvent(c.events()[0], 900);
    // Changes the store behind the controller's back. The undo expects the event at 9:15, where
    // the move left it, and finds 15:00, so it refuses, drops the undo and sends no second move to
    // the store.
    store->events[0].start = at(15);
    c.loadIfAuthorized();
    std::optional<bool> result;
    c.undoLastShift([&](bool ok) { result = ok; });
    EXPECT_EQ(result, false);
    EXPECT_EQ(c.lastWriteError(), QStringLiteral("\u201Ca\u201D has moved since \u2014 leaving it where it is."));
    EXPECT_FALSE(c.pendingUndo());
    EXPECT_EQ(store->moves.size(), 1);
}

TEST_F(CalendarControllerTest, FailedWritesKeepTheUndoAndSetTheMessage)
{
    CalendarController &c = make();
    c.loadIfAuthorized();
    c.shiftEvent(c.events()[0], 900);
    // Unlike a refused undo, one whose write fails stays pending, so it can be tried again.
    store->failWith = QStringLiteral("That event is no longer in your calendar.");
    c.undoLastShift();
    EXPECT_TRUE(c.pendingUndo());
    EXPECT_EQ(c.lastWriteError(), QStringLiteral("That event is no longer in your calendar."));
    c.dismissUndo(); // dismissing keeps the message
    EXPECT_FALSE(c.pendingUndo());
    EXPECT_TRUE(c.lastWriteError());
    store->failWith.reset();
    c.addEvent(QStringLiteral("New"), at(15), 1800);
    EXPECT_FALSE(c.lastWriteError());
}

TEST_F(CalendarControllerTest, MessagesWithoutWriterOrIdentifier)
{
    CalendarController &noWriter = make(false);
    noWriter.loadIfAuthorized();
    noWriter.shiftEvent(noWriter.events()[0], 900);
    EXPECT_EQ(noWriter.lastWriteError(), CalendarController::noWriterMessage);
    EXPECT_TRUE(noWriter.writableCalendars().isEmpty());

    // Replaces the controller that `noWriter` refers to, so that reference must not be used from
    // here on.
    CalendarController &c = make();
    c.loadIfAuthorized();
    // "loose" has no identifier to write to, so the move is refused before it reaches the store.
    c.shiftEvent(c.events()[2], 900);
    EXPECT_EQ(c.lastWriteError(), QStringLiteral("That event cannot be moved \u2014 it did not come from your calendar."));
    EXPECT_TRUE(store->moves.isEmpty());
}

TEST_F(CalendarControllerTest, AddClearsAChosenCalendarThatIsNoLongerWritable)
{
    // Set before `make()`, which creates the write preference over this store.
    defaults.setValue(CalendarWritePreference::key, QStringLiteral("gone"));
    CalendarController &c = make();
    c.addEvent(QStringLiteral("Dentist"), at(9, 30), 1800);
    EXPECT_EQ(c.selectedCalendarIdentifier(), std::nullopt);
    EXPECT_FALSE(defaults.contains(CalendarWritePreference::key));
    // A list with one empty string, not an empty list: the event was added, with no calendar
    // named.
    EXPECT_EQ(store->addedTo, QStringList{QString()});
    c.setSelectedCalendarIdentifier(QStringLiteral("A"));
    c.addEvent(QStringLiteral("Call"), at(15), 1800);
    EXPECT_EQ(store->addedTo.last(), QStringLiteral("A"));
}

TEST_F(CalendarControllerTest, AWriteInFlightRefusesTheNextWriteOfTheSameEvent)
{
    store->immediate = false;
    CalendarController &c = make();
    c.loadIfAuthorized();
    const QString busy = QStringLiteral("\u201Ca\u201D is still being saved \u2014 try again once it shows.");

    // Return twice on one quick add: one event.
    std::vector<bool> added;
    c.addEvent(QStringLiteral("Dentist"), at(15), 1800, [&](bool ok) { added.push_back(ok); });
    // The same title, start and length as an add still waiting for its answer counts as the same
    // event.
    c.addEvent(QStringLiteral("Dentist"), at(15), 1800, [&](bool ok) { added.push_back(ok); });
    EXPECT_EQ(added, std::vector<bool>{false}) << "the second is refused at once";
    EXPECT_EQ(c.lastWriteError(), QStringLiteral("\u201CDentist\u201D is still being saved \u2014 try again once it shows."));
    c.addEvent(QStringLiteral("Lunch"), at(12), 1800); // another event is not held up
    store->complete();
    EXPECT_EQ(added, (std::vector<bool>{false, true}));
    EXPECT_EQ(store->addedTo.size(), 2);
    EXPECT_FALSE(c.lastWriteError()) << "the first write's answer clears the refusal";

    // "Move 15 minutes later" twice before the first is answered: one move,
    // and the second says why it did nothing.
    c.shiftEvent(c.events()[0], 900);
    std::optional<bool> second;
    // The list reloads only after the answer, so both calls see a start of 9:00. A second write
    // would aim at 9:15 again instead of adding another quarter of an hour.
    c.shiftEvent(c.events()[0], 900, [&](bool ok) { second = ok; });
    EXPECT_EQ(second, false);
    EXPECT_EQ(c.lastWriteError(), busy);
    c.shiftEvent(c.events()[1], 900); // "b" moves meanwhile
    store->complete();
    using Move = std::pair<QString, double>;
    EXPECT_EQ(store->moves, (QList<Move>{{QStringLiteral("A/a/"), at(9, 15)}, {QStringLiteral("B/b/"), at(11, 15)}}));

    // Once answered, the next move starts where the first left it; an undo
    // of the event waits for its move as well.
    c.shiftEvent(c.events()[0], 900);
    store->complete();
    EXPECT_EQ(store->moves.last(), (Move{QStringLiteral("A/a/"), at(9, 30)}));
    c.shiftEvent(c.events()[0], 900);
    std::optional<bool> undone;
    // The move to 9:45 is still unanswered, so the undo is refused with the same message as a
    // second move would be.
    c.undoLastShift([&](bool ok) { undone = ok; });
    EXPECT_EQ(undone, false);
    EXPECT_EQ(c.lastWriteError(), busy);
    store->complete();
    EXPECT_EQ(store->moves.last(), (Move{QStringLiteral("A/a/"), at(9, 45)}));
    // The pending undo now belongs to the move just answered, 9:30 to 9:45, so it writes 9:30.
    c.undoLastShift();
    store->complete();
    EXPECT_EQ(store->moves.last(), (Move{QStringLiteral("A/a/"), at(9, 30)}));
    EXPECT_FALSE(c.lastWriteError());
}

TEST_F(CalendarControllerTest, AQuickAddBeforeTheChosenCalendarHasOpenedKeepsTheChoiceAndWritesNothing)
{
    // After launch, midnight or a source change the service has not opened
    // "Home" yet: it reads as read-only for now.
    defaults.setValue(CalendarWritePreference::key, QStringLiteral("B"));
    // "B" is listed but still opening, so the choice is kept and the add refused. A chosen
    // calendar that is gone is instead cleared, and the event added without one.
    store->opening = {QStringLiteral("B")};
    CalendarController &c = make();
    std::optional<bool> result;
    c.addEvent(QStringLiteral("Dentist"), at(15), 1800, [&](bool ok) { result = ok; });
    EXPECT_EQ(result, false);
    EXPECT_EQ(c.lastWriteError(), QStringLiteral("\u201CHome\u201D is still opening \u2014 try again in a moment."));
    EXPECT_EQ(c.selectedCalendarIdentifier(), QStringLiteral("B"));
    EXPECT_TRUE(store->addedTo.isEmpty()) << "nothing went to the default calendar";

    store->opening.clear();
    // Once "B" can be written to, the same add reaches it without the calendar being chosen again.
    store->writable.append({QStringLiteral("B"), QStringLiteral("Home")});
    c.addEvent(QStringLiteral("Dentist"), at(15), 1800);
    EXPECT_EQ(store->addedTo, QStringList{QStringLiteral("B")});
    EXPECT_FALSE(c.lastWriteError());
}

TEST_F(CalendarControllerTest, OpenAndJoinUseTheOpenerWithinTheirRules)
{
    CalendarController &c = make();
    CalendarEvent m = test::meeting(QStringLiteral("Standup"), at(10), at(10, 30), QStringLiteral("A/m/"));
    // Joining is possible from 15 minutes before the start up to and including the end. For 10:00
    // to 10:30 that is 9:45 to 10:30, so one second outside at either side opens nothing and two
    // calls remain.
    c.joinMeeting(m, at(9, 44, 59));
    EXPECT_TRUE(opener->opened.isEmpty());
    c.joinMeeting(m, at(9, 45));
    c.joinMeeting(m, at(10, 30));
    c.joinMeeting(m, at(10, 30, 1));
    EXPECT_EQ(opener->opened.size(), 2);
    EXPECT_EQ(opener->opened[0], QStringLiteral("https://example.zoom.us/j/123"));
    opener->opened.clear();
    c.openInCalendar(m);
    // The identifier "A/m/" splits into calendar "A", event "m" and an empty third part, which
    // adds nothing to the link.
    EXPECT_EQ(opener->opened, QStringList{QStringLiteral("calendar:///?source-uid=A&comp-uid=m")});
    m.identifier.reset();
    c.openInCalendar(m);
    EXPECT_EQ(opener->opened.size(), 1);
}

} // namespace
} // namespace ferrick::calendar

/*
 * Checks how MeetingGlanceWiring turns a loaded calendar, an on/off switch and a clock into a
 * pill, a status-item text and a timer delay. The fixture hands it callbacks that read fixture
 * members, so a test moves time or flips a condition by assigning a member, then triggers a pass
 * with refresh() or the switch. Results collect in pills, menuBar and armed, where an empty
 * optional stands for cleared or stopped.
 */
#include "FerrickApp/calendar/MeetingGlanceWiring.h"
#include "FerrickCalendar/CalendarPreferences.h"
#include "FerrickCalendar/CalendarTestDoubles.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

namespace ferrick::app {
namespace {

using calendar::test::at;

// The clock starts at 9:48:30 and the one meeting runs from 10:00 to 10:30, so the first reading
// is 11.5 minutes, shown rounded up as 12. The wiring is declared last and therefore destroyed
// first, while the members its callbacks write to still exist.
class MeetingGlanceWiringTest : public testing::Test
{
protected:
    MeetingGlanceWiringTest()
    {
        store->events = {calendar::test::meeting(QStringLiteral("Standup"), at(10), at(10, 30))};
        controller.loadIfAuthorized();
    }
    MeetingGlanceWiring &make()
    {
        wiring = std::make_unique<MeetingGlanceWiring>(MeetingGlanceWiring::Inputs{
            controller, preference, [this] { return focusOff; }, [this] { return bubble; }, [this] { return now; },
            [this](std::optional<QString> pill) { pills.push_back(pill); },
            [this](std::optional<QString> text) { menuBar.push_back(text); }, [this] { ++accessAsks; },
            [this](std::optional<double> seconds) { armed = seconds; }});
        return *wiring;
    }

    platform::MemoryDefaultsStore defaults;
    std::shared_ptr<calendar::test::MemoryCalendar> store = std::make_shared<calendar::test::MemoryCalendar>();
    calendar::CalendarController controller{store, store, std::make_shared<calendar::test::RecordingOpener>(),
                                            std::make_shared<calendar::CalendarWritePreference>(defaults),
                                            std::make_shared<calendar::CalendarVisibilityPreference>(defaults)};
    calendar::CalendarSwitchPreference preference{defaults, calendar::CalendarSwitchPreference::meetingIndicatorKey};
    bool focusOff = false;
    bool bubble = false;
    double now = at(9, 48, 30);
    std::vector<std::optional<QString>> pills;
    std::vector<std::optional<QString>> menuBar;
    std::optional<double> armed;
    int accessAsks = 0;
    std::unique_ptr<MeetingGlanceWiring> wiring;
};

TEST_F(MeetingGlanceWiringTest, PillOnEveryPassAndTheTimerAtTheNextMinute)
{
    make();
    preference.setEnabled(true); // the switch refreshes
    ASSERT_EQ(pills.size(), 1u);
    EXPECT_EQ(pills.back(), QStringLiteral("\u25CF Standup \u00B7 in 12 min"));
    // From 9:48:30 the next full minute, 9:49:00, is 30 seconds away; that is when the number in
    // the text has to drop.
    EXPECT_EQ(armed, 30);
    wiring->refresh();
    EXPECT_EQ(pills.size(), 2u);
    EXPECT_TRUE(menuBar.empty()); // under a notch: no status-item text
    now = at(9, 59, 30);
    wiring->refresh();
    EXPECT_EQ(pills.back(), QStringLiteral("\u25CF Standup \u00B7 in 1 min"));
    EXPECT_EQ(armed, 30);
}

TEST_F(MeetingGlanceWiringTest, TheBubbleGetsTheDescriptionOnlyWhenItChanges)
{
    bubble = true;
    // Switched on before the wiring exists, so the two pills counted below come from the two
    // explicit refreshes. Their text is the same, which is why the menu bar hears it once.
    preference.setEnabled(true);
    make().refresh();
    wiring->refresh();
    EXPECT_EQ(pills.size(), 2u);
    ASSERT_EQ(menuBar.size(), 1u);
    EXPECT_EQ(menuBar.back(), QStringLiteral("Meeting in 12 min: Standup"));
}

TEST_F(MeetingGlanceWiringTest, OffClearsOnceAndStopsTheTimerWhileAModuleSwitchKeepsIt)
{
    bubble = true;
    preference.setEnabled(true);
    make().refresh();
    focusOff = true;
    wiring->refresh();
    wiring->refresh();
    EXPECT_EQ(pills.back(), std::nullopt);
    // Two passes ran with focusOff true, yet a single empty pill arrives: clearing is not
    // repeated.
    EXPECT_EQ(std::count(pills.begin(), pills.end(), std::nullopt), 1);
    EXPECT_EQ(menuBar.back(), std::nullopt);
    EXPECT_EQ(armed, 30); // the switch is still on
    focusOff = false;
    // Brings a real pill back first, so that the empty one expected next can only come from the
    // switch going off.
    wiring->refresh();
    preference.setEnabled(false);
    EXPECT_EQ(pills.back(), std::nullopt);
    EXPECT_EQ(armed, std::nullopt);
}

TEST_F(MeetingGlanceWiringTest, TurningOnWithoutAccessAsksForIt)
{
    store->authorized = false;
    // The fixture's controller has already loaded the meeting, so this case needs one that never
    // loaded.
    calendar::CalendarController fresh{store, store, std::make_shared<calendar::test::RecordingOpener>(),
                                       std::make_shared<calendar::CalendarWritePreference>(defaults),
                                       std::make_shared<calendar::CalendarVisibilityPreference>(defaults)};
    MeetingGlanceWiring wiringWithoutAccess(MeetingGlanceWiring::Inputs{
        fresh, preference, [] { return false; }, [] { return false; }, [this] { return now; },
        [](std::optional<QString>) {}, [](std::optional<QString>) {}, [this] { ++accessAsks; },
        [this](std::optional<double> seconds) { armed = seconds; }});
    preference.setEnabled(true);
    EXPECT_EQ(accessAsks, 1);
    EXPECT_EQ(armed, 60); // no meeting: a minute
}

} // namespace
} // namespace ferrick::app

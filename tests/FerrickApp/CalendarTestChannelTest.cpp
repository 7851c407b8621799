#include "FerrickApp/calendar/CalendarTestChannel.h"
#include "FerrickCalendar/CalendarController.h"
#include "FerrickCalendar/CalendarPreferences.h"
#include "FerrickCalendar/CalendarTestDoubles.h"
#include "FerrickCalendar/EdsCalendarStore.h"
#include "Platform/fake/FakeDistributedNotificationCenter.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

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

struct RefusalCase {
    const char *name;
    NotificationUserInfo command;
    const char *because;
};
void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

/// The channel over a calendar in memory; its outcomes go to a folder of the test's own.
class CalendarTestChannelTest : public testing::TestWithParam<RefusalCase>
{
protected:
    CalendarTestChannelTest()
    {
        defaults.setValue(CalendarTestChannel::armingKey, true);
        memory->events = {calendar::test::meeting(QStringLiteral("Standup"), at(10), at(10, 30))};
        controller.loadIfAuthorized();
        channel = CalendarTestChannel::make(
            CalendarTestChannel::Sources{controller, store, queue, [] { return at(9); }, [] { return nullptr; }, [] {},
                                         {}, {}, folder.filePath(QStringLiteral("calendar.json"))},
            true, defaults, center);
    }
    QJsonObject send(const NotificationUserInfo &command)
    {
        center.post(QStringLiteral("app.ferrick.test.calendar.command"), command);
        QFile file(folder.filePath(QStringLiteral("calendar.json")));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    QTemporaryDir folder;
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    platform::MemoryDefaultsStore defaults;
    platform::FakeDistributedNotificationCenter center;
    std::shared_ptr<calendar::test::MemoryCalendar> memory = std::make_shared<calendar::test::MemoryCalendar>();
    calendar::CalendarController controller{memory, memory, std::make_shared<calendar::test::RecordingOpener>(),
                                            std::make_shared<calendar::CalendarWritePreference>(defaults),
                                            std::make_shared<calendar::CalendarVisibilityPreference>(defaults)};
    // Never started: the cases here write nothing to a calendar service.
    std::shared_ptr<calendar::EdsCalendarStore> store = std::make_shared<calendar::EdsCalendarStore>(
        calendar::EdsCalendarStore::Options{queue, [] { return true; }, {}, [] { return at(9); }});
    std::unique_ptr<CalendarTestChannel> channel;
};

TEST_P(CalendarTestChannelTest, ACommandItCannotCarryOutIsAnsweredWithTheReason)
{
    ASSERT_TRUE(channel);
    ASSERT_EQ(send({{QStringLiteral("cmd"), QStringLiteral("snapshot")}}).value("command"), QStringLiteral("snapshot"));

    const QJsonObject outcome = send(GetParam().command);
    EXPECT_EQ(outcome.value("command").toString(), GetParam().command.value(QStringLiteral("cmd")));
    EXPECT_EQ(outcome.value("detail").toString(), QStringLiteral("refused: ") + QString::fromUtf8(GetParam().because));
    // With the state as it stands, so that a driver waiting for an event sees why it is not there.
    EXPECT_EQ(outcome.value("state").toObject().value("events").toArray().size(), 1);
    EXPECT_TRUE(memory->moves.isEmpty());
}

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

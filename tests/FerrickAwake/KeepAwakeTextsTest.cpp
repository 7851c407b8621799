/*
 * Pins down what is stored and what the user reads about keeping the computer awake: the saved
 * settings, the menu choices and the requests they map to, the wording of time left and state, and
 * the verdict on a closed lid. Many cases are rows of parameterised tests, where a struct pairs an
 * input with its expected result and the suite's lambda turns the row's name into the test's
 * suffix. The settings tests run over an in-memory store, so a second settings object on the same
 * store shows what was really saved.
 */
#include "FerrickAwake/ClosedLidReadiness.h"
#include "FerrickAwake/KeepAwakeChoice.h"
#include "FerrickAwake/KeepAwakePresentation.h"
#include "FerrickAwake/KeepAwakeSettings.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

namespace ferrick::awake {
namespace {

using platform::LidSwitchAction;

// One stored value and the cutoff it must load as. GoogleTest needs `name` to be unique within the
// suite and made of letters and digits.
struct StoredCutoff {
    const char *name;
    QVariant stored;
    int loaded;
};

class KeepAwakeSettingsLoad : public ::testing::TestWithParam<StoredCutoff>
{
};

TEST_P(KeepAwakeSettingsLoad, TakesOnlyAnAllowedInteger)
{
    // The "Absent" row passes an invalid QVariant here instead of leaving the key out.
    platform::MemoryDefaultsStore defaults({{KeepAwakeSettings::lowBatteryCutoffKey, GetParam().stored}});
    EXPECT_EQ(KeepAwakeSettings(defaults).lowBatteryCutoff(), GetParam().loaded);
}

// 20 is the fallback for whatever is refused. Fifteen is an integer but not an allowed one, while
// 10.0, true and "10" fail on their type. The "Zero" row shows that a stored 0 is a real cutoff
// and is not taken for a missing value.
INSTANTIATE_TEST_SUITE_P(Rows, KeepAwakeSettingsLoad,
                         ::testing::Values(StoredCutoff{"Absent", QVariant(), 20},
                                           StoredCutoff{"Zero", QVariant(qint64(0)), 0},
                                           StoredCutoff{"Thirty", QVariant(qint64(30)), 30},
                                           StoredCutoff{"Fifteen", QVariant(qint64(15)), 20},
                                           StoredCutoff{"Negative", QVariant(qint64(-10)), 20},
                                           StoredCutoff{"Double", QVariant(10.0), 20},
                                           StoredCutoff{"Boolean", QVariant(true), 20},
                                           StoredCutoff{"Text", QVariant(QStringLiteral("10")), 20}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(KeepAwakeSettings, SettersWriteAndNotifyEvenUnchangedAndRefuseOtherCutoffs)
{
    // QVariant would convert the integer 1 to true, so the load has to check the stored type and
    // not just ask for a bool.
    platform::MemoryDefaultsStore defaults({{KeepAwakeSettings::keepsDisplayOnKey, QVariant(qint64(1))}});
    KeepAwakeSettings settings(defaults);
    EXPECT_FALSE(settings.keepsDisplayOn()) << "a number is not a boolean";
    int calls = 0;
    settings.onChanged = [&calls] { ++calls; };
    // The setting already reads as false, yet the setter still calls back and writes, which
    // replaces the stray number 1 with a proper boolean.
    settings.setKeepsDisplayOn(false);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(defaults.value(KeepAwakeSettings::keepsDisplayOnKey), QVariant(false));
    // 25 is not an allowed cutoff, so the setter neither calls back nor writes, and the key stays
    // absent.
    settings.setLowBatteryCutoff(25);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(defaults.value(KeepAwakeSettings::lowBatteryCutoffKey).isValid());
    settings.setLowBatteryCutoff(30);
    settings.setKeepsDisplayOn(true);
    // Reads everything afresh from the store, so the two values must have been written and not
    // only kept in `settings`.
    KeepAwakeSettings again(defaults);
    EXPECT_EQ(again.lowBatteryCutoff(), 30);
    EXPECT_TRUE(again.keepsDisplayOn());
}

TEST(KeepAwakeChoice, NineChoicesMapToRequestsAndBackOnlyForExactDurations)
{
    // Asserted, not just expected, because `front()` and `back()` on an empty list would be
    // undefined.
    ASSERT_EQ(KeepAwakeChoices::all.size(), 9u);
    EXPECT_EQ(KeepAwakeChoices::all.front(), KeepAwakeChoice::Off);
    EXPECT_EQ(KeepAwakeChoices::all.back(), KeepAwakeChoice::WhileAgentsWork);
    for (KeepAwakeChoice choice : KeepAwakeChoices::all)
        EXPECT_EQ(KeepAwakeChoices::fromRequest(KeepAwakeChoices::request(choice)), choice);
    EXPECT_EQ(KeepAwakeChoices::menuTitle(KeepAwakeChoice::Hours1), QStringLiteral("1 Hour"));
    EXPECT_EQ(KeepAwakeChoices::label(KeepAwakeChoice::UntilTurnedOff), QStringLiteral("Until turned off"));
    EXPECT_EQ(KeepAwakeChoices::request(KeepAwakeChoice::Hours2), KeepAwakeRequest::duration(7200));
    // Ten minutes matches no choice and half a second over an hour is not rounded to "1 Hour". Off
    // is thus also the answer for a running request that no choice describes, so it does not prove
    // that nothing is running.
    EXPECT_EQ(KeepAwakeChoices::fromRequest(KeepAwakeRequest::duration(600)), KeepAwakeChoice::Off);
    EXPECT_EQ(KeepAwakeChoices::fromRequest(KeepAwakeRequest::duration(3600.5)), KeepAwakeChoice::Off);
}

struct RemainingRow {
    const char *name;
    double seconds;
    const char *text;
};

class KeepAwakeRemaining : public ::testing::TestWithParam<RemainingRow>
{
};

TEST_P(KeepAwakeRemaining, RoundsMinutesUp)
{
    EXPECT_EQ(KeepAwakePresentation::remaining(GetParam().seconds), QString::fromUtf8(GetParam().text));
}

// Under 60 seconds has its own text; from there on, part minutes count as whole ones. 61 s becomes
// 2 min; 3541 s becomes 60 min and so "1 h", with zero minutes left out; 5400 s is 90 min, "1 h 30
// min". NaN compares false with every number, so a plain `seconds < 60` test would let it through.
INSTANTIATE_TEST_SUITE_P(Rows, KeepAwakeRemaining,
                         ::testing::Values(RemainingRow{"JustUnderAMinute", 59.9, "less than a minute"},
                                           RemainingRow{"NotANumber", std::nan(""), "less than a minute"},
                                           RemainingRow{"OneMinute", 60, "1 min"},
                                           RemainingRow{"RoundsUp", 61, "2 min"},
                                           RemainingRow{"FiftyNine", 3540, "59 min"},
                                           RemainingRow{"HourRoundedUp", 3541, "1 h"},
                                           RemainingRow{"HourAndHalf", 5400, "1 h 30 min"},
                                           RemainingRow{"TwelveHours", 43200, "12 h"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(KeepAwakePresentation, StateLines)
{
    using S = KeepAwakeSession::Kind;
    using R = KeepAwakeStopReason::Kind;
    // The session's second field is 0 for every kind, so the time in a line can only come from
    // `left`.
    const auto line = [](S kind, bool holding, std::optional<KeepAwakeStopReason> stop, std::optional<double> left) {
        return KeepAwakePresentation::stateLine({kind, 0}, holding, stop, left);
    };
    EXPECT_EQ(line(S::Until, true, {}, 3600), QStringLiteral("On \u2014 1 h left"));
    EXPECT_EQ(line(S::Until, true, {}, std::nullopt), QStringLiteral("On \u2014 less than a minute left"));
    EXPECT_EQ(line(S::Indefinitely, true, {}, {}), QStringLiteral("On until you turn it off"));
    // The session kind is the same in both lines; `holding` alone decides between working and
    // waiting.
    EXPECT_EQ(line(S::WhileAgentsWork, true, {}, {}), QStringLiteral("On \u2014 Codex or Claude is working"));
    EXPECT_EQ(line(S::WhileAgentsWork, false, {}, {}), QStringLiteral("Waiting for Codex or Claude to work"));
    EXPECT_EQ(line(S::Off, false, {}, {}), QStringLiteral("Off"));
    // A stop by the user reads like no reason at all. For a low battery the reason's second field
    // is the percentage shown, here 18.
    EXPECT_EQ(line(S::Off, false, KeepAwakeStopReason{R::UserTurnedOff, 0}, {}), QStringLiteral("Off"));
    EXPECT_EQ(line(S::Off, false, KeepAwakeStopReason{R::BatteryLow, 18}, {}),
              QStringLiteral("Off \u2014 battery was at 18%"));
    EXPECT_EQ(line(S::Off, false, KeepAwakeStopReason{R::TimerEnded, 0}, {}), QStringLiteral("Off \u2014 the timer ended"));
    EXPECT_EQ(line(S::Off, false, KeepAwakeStopReason{R::SystemRefused, 0}, {}),
              QStringLiteral("Off \u2014 the system did not allow it"));
}

// The login manager's lid actions: plain, on external power, docked.
struct LidRow {
    const char *name;
    // In the rows below the values are: has a lid, on external power, number of external displays,
    // then the three actions.
    platform::LidEnvironment environment;
    ClosedLidOutcome outcome;
    const char *note;
};

constexpr auto S = LidSwitchAction::Sleep;
constexpr auto I = LidSwitchAction::Ignore;
constexpr auto L = LidSwitchAction::Lock;
using M = ClosedLidMissing;

class ClosedLidTable : public ::testing::TestWithParam<LidRow>
{
};

TEST_P(ClosedLidTable, OutcomeAndNote)
{
    const ClosedLidOutcome outcome = ClosedLidReadiness::evaluate(GetParam().environment);
    EXPECT_EQ(outcome, GetParam().outcome);
    // The note is made from the computed outcome, so each row checks both steps in a chain.
    const std::optional<QString> note = KeepAwakePresentation::closedLid(outcome);
    // A missing note and an empty one compare equal here, which is why "NoLid" can expect "".
    EXPECT_EQ(note.value_or(QString()), QString::fromUtf8(GetParam().note));
}

const char *const displayNote =
    "Closed lid: connect an external display \u2014 without one the system may sleep this computer when the lid shuts.";
const char *const powerNote =
    "Closed lid: plug in power \u2014 without it the system may sleep this computer when the lid shuts.";
const char *const generalNote = "Closed lid: the system may sleep this computer when the lid shuts.";
const char *const awakeNote = "Closed lid: this computer can stay awake with the lid shut.";

// The action for the present state decides first, then what would change it. In
// "PowerIgnoredWantsPower" the computer is on battery and undocked, so Sleep applies; plugging in
// would switch to Ignore, docking would not, so only power is missing. When either would help, or
// neither, the general note is used.
INSTANTIATE_TEST_SUITE_P(
    Rows, ClosedLidTable,
    ::testing::Values(
        LidRow{"NoLid", {false, true, 1, S, S, I}, ClosedLidOutcome::notApplicable(), ""},
        LidRow{"StockDocked", {true, false, 1, S, S, I}, ClosedLidOutcome::staysAwake(), awakeNote},
        LidRow{"StockOnPowerWantsTheDisplayAlone", {true, true, 0, S, S, I},
               ClosedLidOutcome::maySleep({M::ExternalDisplay}), displayNote},
        LidRow{"StockOnBatteryWantsTheDisplayAlone", {true, false, 0, S, S, I},
               ClosedLidOutcome::maySleep({M::ExternalDisplay}), displayNote},
        LidRow{"PowerIgnoredWantsPower", {true, false, 0, S, I, S}, ClosedLidOutcome::maySleep({M::Power}), powerNote},
        LidRow{"LockCountsAsAwake", {true, true, 0, S, L, S}, ClosedLidOutcome::staysAwake(), awakeNote},
        LidRow{"EitherHelps", {true, false, 0, S, I, I},
               ClosedLidOutcome::maySleep({M::Power, M::ExternalDisplay}), generalNote},
        LidRow{"NothingHelps", {true, false, 0, S, S, S}, ClosedLidOutcome::maySleep({}), generalNote},
        LidRow{"IgnoredEverywhere", {true, false, 0, I, I, I}, ClosedLidOutcome::staysAwake(), awakeNote}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace ferrick::awake

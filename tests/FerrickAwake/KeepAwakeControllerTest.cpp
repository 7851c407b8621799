/*
 * Drives the keep-awake controller through starts, ticks, stops, setting changes and refusals,
 * with its surroundings faked and time held in a plain variable. A test changes the time or a fake
 * and then calls the controller, usually tick(), to make it look; setting changes and late
 * refusals reach it through callbacks instead. Outcomes are read from the session and last stop,
 * from the assertions held and logged, and from the number of change notices.
 */
#include "AwakeDoubles.h"

#include "FerrickAwake/KeepAwakeController.h"
#include "FerrickAwake/KeepAwakeSettings.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

namespace ferrick::awake {
namespace {

using platform::AwakeAssertionKind;
using Stop = KeepAwakeStopReason::Kind;

class KeepAwakeControllerTest : public ::testing::Test
{
protected:
    KeepAwakeControllerTest()
    {
        controller.onChange = [this] { ++changes; };
        // Subscribes the controller to the settings, so that a setter called in a test takes
        // effect without a tick.
        controller.observeSettingsChanges();
    }

    // Drops the battery percentage so that tests can compare the kind alone. With no last stop the
    // result is empty and equals no kind.
    std::optional<Stop> stopKind() const
    {
        return controller.lastStop() ? std::optional(controller.lastStop()->kind) : std::nullopt;
    }

    testsupport::RecordingAssertions assertions;
    platform::MemoryDefaultsStore defaults;
    KeepAwakeSettings settings{defaults};
    testsupport::FakeBattery battery;
    testsupport::FakeAgents agents;
    testsupport::FakeLid lid;
    double now = 1000;
    // Declared after the objects it is given, so it is built after them and destroyed before them.
    // The lambda reads now at each call, so assigning to it is enough to move time.
    KeepAwakeController controller{assertions, settings, battery, agents, lid, [this] { return now; }};
    int changes = 0;
};

TEST_F(KeepAwakeControllerTest, TimedSessionHoldsUntilItsEndAndEndsOnTheTickAtTheEndExactly)
{
    controller.start(KeepAwakeRequest::duration(3600));
    // The session stores its end, not its length: 1000 + 3600 = 4600.
    EXPECT_EQ(controller.session(), (KeepAwakeSession{KeepAwakeSession::Kind::Until, 4600}));
    EXPECT_TRUE(controller.isHolding());
    EXPECT_TRUE(assertions.holds(AwakeAssertionKind::PreventIdleSystemSleep));
    EXPECT_EQ(assertions.reasons.first(), KeepAwakeController::systemReason);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(controller.secondsRemaining(), 3600);

    now = 2000;
    controller.tick();
    EXPECT_EQ(changes, 1) << "a tick that changes nothing visible does not notify";
    EXPECT_EQ(assertions.log.size(), 1) << "a steady session creates nothing per tick";

    now = 4600;
    // At 5 % on battery the low-battery stop would apply as well, so the kind of stop shows which
    // check comes first.
    battery.snapshot = {true, 5};
    controller.tick();
    EXPECT_TRUE(controller.session().isOff());
    EXPECT_EQ(stopKind(), Stop::TimerEnded) << "the timer is checked before the battery";
    EXPECT_TRUE(assertions.held.empty());
    EXPECT_EQ(controller.secondsRemaining(), std::nullopt);
}

TEST_F(KeepAwakeControllerTest, LowBatteryTurnsAStartDownAndEndsARunningSessionAtTheCutOff)
{
    battery.snapshot = {true, 18};
    // With a lid present, an outcome worked out from the environment would differ from
    // notApplicable, which makes a reading visible.
    lid.environment.hasLid = true;
    controller.start(KeepAwakeRequest::indefinitely());
    EXPECT_TRUE(controller.session().isOff());
    EXPECT_EQ(controller.lastStop(), (KeepAwakeStopReason{Stop::BatteryLow, 18}));
    EXPECT_EQ(controller.closedLid(), ClosedLidOutcome::notApplicable()) << "the lid is not read";
    EXPECT_TRUE(assertions.log.isEmpty());

    // The cut-off is 20 here without being set: 18 turns the start down, 21 lets it through, and
    // 20 on the next tick ends the session.
    battery.snapshot = {true, 21};
    controller.start(KeepAwakeRequest::indefinitely());
    EXPECT_TRUE(controller.isHolding());
    battery.snapshot = {true, 20};
    controller.tick();
    EXPECT_EQ(controller.lastStop(), (KeepAwakeStopReason{Stop::BatteryLow, 20})) << "equal to the cut-off stops";
    EXPECT_TRUE(assertions.held.empty());
}

// Each row switches the battery check off in one way: a cut-off of zero, a charge of 5 % while not
// on battery, or no percentage to compare.
struct CutOffRow {
    const char *name;
    platform::PowerSourceSnapshot power;
    int cutoff;
};

class KeepAwakeCutOffOff : public KeepAwakeControllerTest, public ::testing::WithParamInterface<CutOffRow>
{
};

TEST_P(KeepAwakeCutOffOff, NeverStopsASession)
{
    settings.setLowBatteryCutoff(GetParam().cutoff);
    battery.snapshot = GetParam().power;
    controller.start(KeepAwakeRequest::indefinitely());
    // The start and the tick each check the battery, so both have to let the session through.
    controller.tick();
    EXPECT_EQ(controller.session().kind, KeepAwakeSession::Kind::Indefinitely);
}

INSTANTIATE_TEST_SUITE_P(Rows, KeepAwakeCutOffOff,
                         ::testing::Values(CutOffRow{"CutOffZero", {true, 5}, 0},
                                           CutOffRow{"OnPower", {false, 5}, 20},
                                           CutOffRow{"NoPercentage", {true, std::nullopt}, 20}),
                         [](const auto &info) { return std::string(info.param.name); });

// This kind of session outlives its assertion: ticks take and release the assertion as the agents
// start and stop working, while the session stays on throughout. That is also why a refusal here
// is only recorded and tried again, where it would end an indefinite session.
TEST_F(KeepAwakeControllerTest, WhileAgentsWorkHoldsOnlyWhileTheyWorkAndSurvivesARefusal)
{
    controller.start(KeepAwakeRequest::whileAgentsWork());
    EXPECT_EQ(controller.session().kind, KeepAwakeSession::Kind::WhileAgentsWork);
    EXPECT_FALSE(controller.isHolding());
    EXPECT_EQ(agents.asked, std::vector<double>{1000});

    agents.working = true;
    controller.tick();
    EXPECT_TRUE(controller.isHolding());

    agents.working = false;
    controller.tick();
    EXPECT_FALSE(controller.isHolding());
    EXPECT_EQ(controller.session().kind, KeepAwakeSession::Kind::WhileAgentsWork);

    assertions.refused.insert(AwakeAssertionKind::PreventIdleSystemSleep);
    agents.working = true;
    controller.tick();
    EXPECT_EQ(controller.session().kind, KeepAwakeSession::Kind::WhileAgentsWork) << "the session stays";
    EXPECT_EQ(stopKind(), Stop::SystemRefused);
    assertions.refused.clear();
    controller.tick();
    EXPECT_TRUE(controller.isHolding()) << "the next tick tries again";
}

// Both assertions are needed when the screen is to stay on, so a refusal of the second one at the
// start must not leave the system assertion behind. The request is cleared as well, so nothing
// remains to be resumed.
TEST_F(KeepAwakeControllerTest, RefusedDisplayAssertionEndsAnIndefiniteSessionAndReleasesTheSystemOne)
{
    settings.setKeepsDisplayOn(true);
    assertions.refused.insert(AwakeAssertionKind::PreventIdleDisplaySleep);
    controller.start(KeepAwakeRequest::indefinitely());
    EXPECT_TRUE(controller.session().isOff());
    EXPECT_EQ(controller.request(), std::nullopt);
    EXPECT_EQ(stopKind(), Stop::SystemRefused);
    EXPECT_TRUE(assertions.held.empty());
}

TEST_F(KeepAwakeControllerTest, ScreenSettingFollowsAHoldingSessionAndARefusalThereKeepsTheSession)
{
    settings.setKeepsDisplayOn(true);
    EXPECT_TRUE(assertions.log.isEmpty()) << "not holding: the setting changes nothing";

    settings.setKeepsDisplayOn(false);
    controller.start(KeepAwakeRequest::duration(1800));
    settings.setKeepsDisplayOn(true);
    EXPECT_TRUE(assertions.holds(AwakeAssertionKind::PreventIdleDisplaySleep));
    settings.setKeepsDisplayOn(false);
    EXPECT_FALSE(assertions.holds(AwakeAssertionKind::PreventIdleDisplaySleep));

    // The same refusal that ends a session at its start is milder here, since the system assertion
    // is already held and only the screen was added. The kind stays refused, so the tick's own
    // attempt fails too, and that one ends the session.
    assertions.refused.insert(AwakeAssertionKind::PreventIdleDisplaySleep);
    settings.setKeepsDisplayOn(true);
    EXPECT_TRUE(controller.isHolding());
    EXPECT_EQ(controller.session().kind, KeepAwakeSession::Kind::Until);
    EXPECT_EQ(stopKind(), Stop::SystemRefused);
    controller.tick();
    EXPECT_TRUE(controller.session().isOff()) << "the next tick ends a timed session";
}

// A refusal that arrives after the assertion was made counts as one at once:
// the system's, or the screen's taken at the start, ends the session; the
// screen's taken when the setting changed keeps it until the next tick.
TEST_F(KeepAwakeControllerTest, ARefusalThatArrivesLaterEndsTheSessionAsOneAtOnceDoes)
{
    controller.start(KeepAwakeRequest::indefinitely());
    ASSERT_TRUE(controller.isHolding());
    const int before = changes;
    assertions.refuseLater(AwakeAssertionKind::PreventIdleSystemSleep);
    EXPECT_TRUE(controller.session().isOff());
    EXPECT_FALSE(controller.isHolding());
    EXPECT_EQ(stopKind(), Stop::SystemRefused);
    EXPECT_EQ(changes, before + 1) << "the menu hears of it";
    // The first assertion made has id 1. The system has already dropped it, so the controller must
    // forget the id and not hand it back.
    EXPECT_FALSE(assertions.log.contains(QStringLiteral("release 1"))) << "a refused assertion is not released";

    // Turned on before the start, so the screen assertion is taken as part of acquiring and its
    // late refusal takes the system assertion down as well.
    settings.setKeepsDisplayOn(true);
    controller.start(KeepAwakeRequest::duration(1800));
    assertions.refuseLater(AwakeAssertionKind::PreventIdleDisplaySleep);
    EXPECT_TRUE(controller.session().isOff()) << "the screen refused while acquiring";
    EXPECT_TRUE(assertions.held.empty());

    settings.setKeepsDisplayOn(false);
    controller.start(KeepAwakeRequest::duration(1800));
    // Turned on only after the start, so the late refusal falls under the milder rule for setting
    // changes.
    settings.setKeepsDisplayOn(true);
    assertions.refuseLater(AwakeAssertionKind::PreventIdleDisplaySleep);
    EXPECT_TRUE(controller.isHolding()) << "the screen refused after the setting changed";
    EXPECT_EQ(controller.session().kind, KeepAwakeSession::Kind::Until);
    EXPECT_EQ(stopKind(), Stop::SystemRefused);
    // refuseLater() drops just the one held assertion. Without this standing refusal the tick's
    // new attempt would be granted and the session would go on.
    assertions.refused.insert(AwakeAssertionKind::PreventIdleDisplaySleep);
    controller.tick();
    EXPECT_TRUE(controller.session().isOff()) << "the next tick ends a timed session";

    // A refusal of an assertion already let go changes nothing.
    assertions.refused.clear();
    controller.start(KeepAwakeRequest::indefinitely());
    // nextId is the id handed out last, so after stop() it names an assertion that has been
    // released. The callback is called directly because refuseLater() acts only on held ones.
    const std::uint32_t old = assertions.nextId;
    controller.stop();
    const int stopped = changes;
    assertions.onRefused(old);
    EXPECT_EQ(changes, stopped);
    EXPECT_EQ(stopKind(), Stop::UserTurnedOff);
}

TEST_F(KeepAwakeControllerTest, StopAndShutdownReleaseAndOnlyStopWhileOnNotifies)
{
    controller.stop();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(controller.lastStop(), std::nullopt);

    controller.start(KeepAwakeRequest::indefinitely());
    controller.stop();
    EXPECT_EQ(stopKind(), Stop::UserTurnedOff);
    // One notice is for the start and one for the stop; the stop while off added none.
    EXPECT_EQ(changes, 2);

    controller.start(KeepAwakeRequest::duration(0));
    EXPECT_TRUE(controller.isHolding()) << "zero seconds still acquires";
    controller.shutdown();
    EXPECT_TRUE(assertions.held.empty());
    // The earlier UserTurnedOff was cleared by the start in between, and shutdown() records no
    // reason of its own, so there is still none.
    EXPECT_EQ(controller.lastStop(), std::nullopt) << "shutdown keeps the last stop";
    const int before = changes;
    controller.shutdown();
    EXPECT_EQ(changes, before);
}

TEST_F(KeepAwakeControllerTest, RestartingTheSameSessionRenewsTheAssertionsWithoutNotifying)
{
    controller.start(KeepAwakeRequest::indefinitely());
    const int before = changes;
    controller.start(KeepAwakeRequest::indefinitely());
    EXPECT_EQ(changes, before);
    // One held assertion with id 2 means that the first was released and replaced, although the
    // session looks the same and no notice is sent.
    EXPECT_EQ(assertions.held.size(), 1u);
    EXPECT_EQ(assertions.held.begin()->first, 2u) << "a new identifier";
}

TEST_F(KeepAwakeControllerTest, EnvironmentIsReadOnStartTickAndRefresh)
{
    // A lid and no external display gives MaySleep. The refresh alone, with no session on, picks
    // this up and notifies; the display added next is noticed by the start.
    lid.environment = {true, false, 0};
    controller.refreshEnvironment();
    EXPECT_EQ(controller.closedLid().kind, ClosedLidOutcome::Kind::MaySleep);
    EXPECT_EQ(changes, 1);
    lid.environment.externalDisplayCount = 1;
    controller.start(KeepAwakeRequest::indefinitely());
    EXPECT_EQ(controller.closedLid(), ClosedLidOutcome::staysAwake());
}

} // namespace
} // namespace ferrick::awake

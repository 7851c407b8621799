/*
 * Drives the welcome's setup rows through functions the test supplies, so grants, request answers,
 * the speech model's readiness and time change only when a test says so. SetupFixture holds that
 * state, and inputs() hands the model closures over it; a test changes the state and then has the
 * model read it with takeUp(), recheckIfOnScreen() or a poll tick on the manual queue. A press on
 * a permission row leaves its completion in a list until answer() runs it. LooksFixture puts the
 * reads aside too, so a test can act between the start of a look and its answer.
 */
#include "FerrickWelcome/WelcomeSetupModel.h"
#include "FerrickWelcome/WelcomeSetupPlan.h"

#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

#include "Platform/SerialQueue.h"

#include <QScopeGuard>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace ferrick::welcome;
using ferrick::hub::HubModule;
using ferrick::hub::HubModuleSet;
using ferrick::permissions::PermissionKind;
using ferrick::permissions::PermissionState;
using ferrick::platform::ManualClock;
using ferrick::platform::ManualMainQueue;
using Row = WelcomeSetupRow;
using S = SetupRowState;

namespace {

struct PlanCase {
    const char *name;
    HubModuleSet enabled;
    // Compared as a vector, so a case fixes the order of the rows as well as which ones appear.
    std::vector<Row> rows;
};

class WelcomeSetupPlanRows : public testing::TestWithParam<PlanCase>
{
};

TEST_P(WelcomeSetupPlanRows, ListWhatTheModulesNeed)
{
    EXPECT_EQ(WelcomeSetupPlan::rows(GetParam().enabled), GetParam().rows);
}

// Dictation and Previews each need Accessibility, yet AllNine lists it once: needs shared by
// several modules are merged into one row. The lambda turns the case name into the test's name,
// which gtest wants unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Plans, WelcomeSetupPlanRows,
    testing::Values(
        PlanCase {"AllNine", ferrick::hub::allHubModules(),
                  {Row::Accessibility, Row::Microphone, Row::SpeechModel, Row::ScreenRecording}},
        PlanCase {"Dictation", {HubModule::Dictation}, {Row::Accessibility, Row::Microphone, Row::SpeechModel}},
        PlanCase {"Previews", {HubModule::Previews}, {Row::Accessibility, Row::ScreenRecording}},
        PlanCase {"Keyboard", {HubModule::Keyboard}, {Row::Accessibility}},
        PlanCase {"NoGrantModules", {HubModule::Focus, HubModule::Media, HubModule::Audio, HubModule::Shelf}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// A permission world the test controls: grants, and requests that wait until answered.
struct SetupFixture : testing::Test {
    ManualClock clock;
    // Takes the clock in its initialiser, so it must stay declared after it: members are built in
    // declaration order.
    ManualMainQueue queue {clock};
    // A kind without an entry reads as NotDetermined, so erasing an entry takes the grant back to
    // undecided.
    std::map<PermissionKind, PermissionState> grants;
    /// Grants whose facility this system lacks (no microphone at all).
    std::set<PermissionKind> missing;
    // Requests in the order they were made. Answered entries stay in the list, so the second
    // request of a test has index 1 even when the first is already answered.
    std::vector<std::pair<PermissionKind, WelcomeSetupModel::Completion>> requests;
    bool modelReady = false;
    int downloads = 0;
    int relaunches = 0;
    // Counts only for models built by the fixture's make(), which connects the handler; a model
    // built directly from WelcomeSetupModel::make leaves it at 0.
    int changes = 0;

    // The closures capture the fixture, so it has to outlive the calls a model makes through them.
    // lookAside and answers stay unset here, and the reads then finish inside the call that asks
    // for them.
    WelcomeSetupModel::Inputs inputs()
    {
        WelcomeSetupModel::Inputs in;
        in.check = [this](PermissionKind kind) {
            // Looked up with find, since operator[] would insert an entry with a value-initialised
            // state for a kind the test never set.
            const auto it = grants.find(kind);
            return it == grants.end() ? PermissionState::NotDetermined : it->second;
        };
        in.isAvailable = [this](PermissionKind kind) { return missing.count(kind) == 0; };
        // Only stores the completion, so a press returns with its request still open, as it would
        // behind a consent dialog.
        in.request = [this](PermissionKind kind, WelcomeSetupModel::Completion done) {
            requests.emplace_back(kind, std::move(done));
        };
        in.isModelInstalled = [this] { return modelReady; };
        in.downloadModel = [this] { ++downloads; };
        in.relaunch = [this] { ++relaunches; };
        // Each call builds its own poller, so two models in one test do not share a poll. It runs
        // on the manual queue, so ticks come only when a test advances that queue.
        in.poller = std::make_shared<LiveWelcomePoller>(queue);
        in.now = [this] { return clock.now(); };
        return in;
    }

    std::shared_ptr<WelcomeSetupModel> make(std::vector<Row> rows)
    {
        auto model = WelcomeSetupModel::make(std::move(rows), inputs());
        // There is one subscription for the fixture: a second make() in the same test replaces the
        // first model's. Connecting after construction leaves out anything the model did while it
        // was being built.
        subscription = model->changed.connect([this] { ++changes; });
        return model;
    }

    void answer(std::size_t index, PermissionState state)
    {
        // Moved into a local before the call, so the running completion does not live in a vector
        // that a new request could reallocate. This also means an index can be answered only once;
        // at() throws for a request that was never made.
        auto done = std::move(requests.at(index).second);
        done(state);
    }

    // Declared last, so it goes first at teardown, ahead of the state its handler touches.
    ferrick::core::Subscription subscription;
};

TEST_F(SetupFixture, AFreshModelCountsOnlyTheReadyModelAndNamesNothingUntilTouched)
{
    auto model = make({Row::Accessibility, Row::Microphone, Row::SpeechModel});
    grants[PermissionKind::Microphone] = PermissionState::Denied;
    EXPECT_EQ(model->onCount(), 0);
    modelReady = true;
    EXPECT_EQ(model->onCount(), 0) << "the model's files are looked at, not read as the row is drawn";
    // Works without takeUp(): a new model counts as being on screen until stop() is called.
    model->recheckIfOnScreen();
    EXPECT_EQ(model->onCount(), 1);
    EXPECT_EQ(model->state(Row::SpeechModel), S::On);
    EXPECT_TRUE(model->notOnYetNames().isEmpty());
    model->press(Row::Microphone);
    // The press marks the model as touched, and from then on the rows are named. They come in row
    // order, and the speech model is left out because it is on.
    EXPECT_EQ(model->notOnYetNames(), (QStringList {"Accessibility", "Microphone"}));
}

TEST_F(SetupFixture, AccessibilityWaitsWhileTheDialogIsOpenAndGoesOnWhenAllowed)
{
    auto model = make({Row::Accessibility, Row::Microphone});
    model->takeUp();
    ASSERT_TRUE(model->isPolling());
    model->press(Row::Accessibility);
    EXPECT_EQ(model->state(Row::Accessibility), S::Waiting);
    // The consent dialog stays open well past 20 s: the row never sticks.
    queue.advance(30);
    // The poll has read NotDetermined again and again by now; such a read does not end the
    // waiting.
    EXPECT_EQ(model->state(Row::Accessibility), S::Waiting);
    grants[PermissionKind::Accessibility] = PermissionState::Granted;
    answer(0, PermissionState::Granted);
    EXPECT_EQ(model->state(Row::Accessibility), S::On);
    // Leaves room for one more tick, by which the poll must have noticed the grant and ended.
    queue.advance(0.5);
    EXPECT_FALSE(model->isPolling());
}

// Both undecided answers, NotDetermined and Unknown, take a waiting row back to Idle and not to
// Off, which is kept for a refusal.
TEST_F(SetupFixture, ADialogClosedUnansweredLeavesTheRowIdleScreenRecordingToo)
{
    auto model = make({Row::Accessibility, Row::ScreenRecording});
    model->takeUp();
    model->press(Row::ScreenRecording);
    EXPECT_EQ(model->state(Row::ScreenRecording), S::Waiting);
    answer(0, PermissionState::NotDetermined);
    EXPECT_EQ(model->state(Row::ScreenRecording), S::Idle);
    model->press(Row::Accessibility);
    answer(1, PermissionState::Unknown);
    EXPECT_EQ(model->state(Row::Accessibility), S::Idle);
}

TEST_F(SetupFixture, AnAllowedScreenRecordingNeedsAReopenUntilItReadsGranted)
{
    auto model = make({Row::ScreenRecording});
    model->takeUp();
    model->press(Row::ScreenRecording);
    answer(0, PermissionState::GrantedPendingRelaunch);
    EXPECT_EQ(model->state(Row::ScreenRecording), S::NeedsReopen);
    model->recheckIfOnScreen(); // reads not determined: kept
    EXPECT_EQ(model->state(Row::ScreenRecording), S::NeedsReopen);
    model->relaunch();
    EXPECT_EQ(relaunches, 1);
    // A Granted read replaces the kept NeedsReopen, whereas the NotDetermined read above did not
    // touch it.
    grants[PermissionKind::ScreenRecording] = PermissionState::Granted;
    model->recheckIfOnScreen();
    EXPECT_EQ(model->state(Row::ScreenRecording), S::On);
}

TEST_F(SetupFixture, ADeniedMicrophoneAllowedLaterIsOnAtTheNextReadAndFallsBackWhenRemoved)
{
    auto model = make({Row::Microphone, Row::SpeechModel});
    model->takeUp();
    EXPECT_FALSE(model->isPolling()) << "no Accessibility row: no poll";
    model->press(Row::Microphone);
    answer(0, PermissionState::Denied);
    EXPECT_EQ(model->state(Row::Microphone), S::Off);
    grants[PermissionKind::Microphone] = PermissionState::Granted;
    model->recheckIfOnScreen();
    EXPECT_EQ(model->state(Row::Microphone), S::On);
    // On is not kept against a later read: the check now gives NotDetermined and the row drops to
    // Idle, unlike NeedsReopen, which survives that same read.
    grants.erase(PermissionKind::Microphone);
    model->recheckIfOnScreen();
    EXPECT_EQ(model->state(Row::Microphone), S::Idle);
    EXPECT_FALSE(model->isPolling());
}

// A refused grant reads Off only while its facility is there; without it
// the row is Unavailable, however it was learned (a read or an answer).
struct FacilityCase {
    const char *name;
    PermissionState observed;
    bool facilityPresent;
    // The state expected after a read, and also after an answer when the observed state is Denied
    // or Granted.
    S read;
};

// WithParamInterface adds the parameter without a second testing::Test base, which TestWithParam
// would bring in beside the one SetupFixture already has.
class WelcomeSetupFacility : public SetupFixture, public testing::WithParamInterface<FacilityCase>
{
};

TEST_P(WelcomeSetupFacility, ARefusalWithoutTheFacilityIsUnavailable)
{
    const FacilityCase &c = GetParam();
    if (!c.facilityPresent)
        missing.insert(PermissionKind::Microphone);
    grants[PermissionKind::Microphone] = c.observed;
    auto model = make({Row::Accessibility, Row::Microphone});
    model->takeUp();
    EXPECT_EQ(model->state(Row::Microphone), c.read) << "read";
    EXPECT_EQ(model->state(Row::Accessibility), S::Idle) << "the other row keeps its own facility";

    auto asked = make({Row::Microphone});
    asked->takeUp(); // the look that learns whether the microphone is there
    asked->press(Row::Microphone);
    // Index 0 belongs to this second model, since the first one was never pressed and made no
    // request.
    answer(0, c.observed);
    if (c.observed == PermissionState::Denied || c.observed == PermissionState::Granted)
        EXPECT_EQ(asked->state(Row::Microphone), c.read) << "answered";
    EXPECT_EQ(asked->onCount(), c.read == S::On ? 1 : 0);
    // The footer counts the row as the row reads: an unavailable microphone
    // is not "Not on yet", since nothing will ask for it again.
    if (c.observed == PermissionState::Denied)
        EXPECT_EQ(asked->notOnYetNames(), c.read == S::Unavailable ? QStringList() : QStringList{"Microphone"});
}

// The facility matters only for a refusal: with the device missing, Denied becomes Unavailable,
// while NotDetermined still reads Idle and Granted still reads On.
INSTANTIATE_TEST_SUITE_P(
    Microphone, WelcomeSetupFacility,
    testing::Values(FacilityCase {"DeniedWithoutADevice", PermissionState::Denied, false, S::Unavailable},
                    FacilityCase {"DeniedWithADevice", PermissionState::Denied, true, S::Off},
                    FacilityCase {"NotSetWithoutADevice", PermissionState::NotDetermined, false, S::Idle},
                    FacilityCase {"GrantedWithoutADevice", PermissionState::Granted, false, S::On}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SetupFixture, AnUnavailableRowFollowsADeviceThatArrives)
{
    missing.insert(PermissionKind::Microphone);
    grants[PermissionKind::Microphone] = PermissionState::Denied;
    auto model = make({Row::Microphone});
    model->takeUp();
    ASSERT_EQ(model->state(Row::Microphone), S::Unavailable);
    // A microphone is plugged in: the checker reads the grant afresh.
    missing.clear();
    // With the old refusal gone as well, the read gives NotDetermined, so Idle shows that
    // Unavailable is worked out anew at each read and does not stick.
    grants.erase(PermissionKind::Microphone);
    model->recheckIfOnScreen();
    EXPECT_EQ(model->state(Row::Microphone), S::Idle);
}

// A press on this row goes to downloadModel and not to the request list, so there is no answer to
// wait for and the row stays Idle while the model is not installed.
TEST_F(SetupFixture, TheSpeechModelRowDownloadsAndNeverWaits)
{
    auto model = make({Row::Microphone, Row::SpeechModel});
    model->press(Row::SpeechModel);
    EXPECT_TRUE(model->touched());
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(model->state(Row::SpeechModel), S::Idle);
    EXPECT_TRUE(requests.empty());
    // state() gives Idle for the row although states() has no entry for it: the speech model is
    // kept apart from the permission rows.
    EXPECT_EQ(model->states().count(Row::SpeechModel), 0u);
}

TEST_F(SetupFixture, AGrantedAccessibilityStartsNoPollAndTheTickStopsItOnceGranted)
{
    grants[PermissionKind::Accessibility] = PermissionState::Granted;
    auto granted = make({Row::Accessibility});
    granted->takeUp();
    EXPECT_EQ(granted->state(Row::Accessibility), S::On);
    EXPECT_FALSE(granted->isPolling());

    grants.clear();
    auto pending = make({Row::Accessibility, Row::Microphone});
    pending->takeUp();
    ASSERT_TRUE(pending->isPolling());
    queue.advance(1.0);
    EXPECT_TRUE(pending->isPolling());
    grants[PermissionKind::Accessibility] = PermissionState::Granted;
    // Both grants arrive before the same tick. If that tick ended the poll on seeing Accessibility
    // and skipped the other rows, Microphone would be left at Idle.
    grants[PermissionKind::Microphone] = PermissionState::Granted;
    queue.advance(0.5);
    EXPECT_EQ(pending->state(Row::Accessibility), S::On);
    EXPECT_EQ(pending->state(Row::Microphone), S::On) << "each tick refreshes every permission row";
    EXPECT_FALSE(pending->isPolling());
    // An ended poll must not leave a scheduled tick behind on the queue.
    EXPECT_EQ(queue.pendingCount(), 0);
}

TEST_F(SetupFixture, NotifiesOnlyRealChanges)
{
    auto model = make({Row::Accessibility, Row::Microphone});
    model->stop();
    changes = 0;
    model->takeUp(); // idle to idle for both rows
    // Taken as a baseline and not checked against a number, since coming back to the screen may
    // notify on its own account; only the differences after it count.
    const int afterFirstRead = changes;
    model->recheckIfOnScreen();
    EXPECT_EQ(changes, afterFirstRead);
    model->press(Row::Microphone);
    EXPECT_EQ(changes, afterFirstRead + 2) << "touched, then waiting";
    // The model is already touched and the row already waiting, so a second press has nothing to
    // change and must stay silent.
    model->press(Row::Microphone);
    EXPECT_EQ(changes, afterFirstRead + 2);
    model->stop();
}

TEST_F(SetupFixture, ACompletionOrTickAfterTheModelIsGoneDoesNothing)
{
    auto model = make({Row::Accessibility, Row::Microphone});
    model->takeUp();
    model->press(Row::Microphone);
    subscription.reset();
    // Drops the test's only reference. The completion is still in the request list and runs next,
    // so it must neither keep the model alive nor touch it once it is gone.
    model.reset();
    answer(0, PermissionState::Granted);
    queue.advance(2);
    EXPECT_EQ(queue.pendingCount(), 0) << "dropping the model dropped its poll";
}

TEST_F(SetupFixture, StopLeavesTheScreenAndActivationReadsNothingUntilTakenUp)
{
    auto model = make({Row::Accessibility, Row::Microphone});
    model->takeUp();
    model->stop();
    model->stop(); // twice: no change
    EXPECT_TRUE(model->screenLeft());
    EXPECT_FALSE(model->isPolling());
    grants[PermissionKind::Microphone] = PermissionState::Granted;
    // Off screen this reads nothing, so the grant set just before stays unseen until takeUp().
    model->recheckIfOnScreen();
    EXPECT_EQ(model->state(Row::Microphone), S::Idle);
    EXPECT_FALSE(model->isPolling());
    model->takeUp();
    EXPECT_EQ(model->state(Row::Microphone), S::On);
    // Accessibility is still not granted, so coming back starts the poll again.
    EXPECT_TRUE(model->isPolling());
}

TEST_F(SetupFixture, TheHolderReusesTheModelForTheSameRowsAndReplacesItForOthers)
{
    int made = 0;
    int held = 0;
    // Counts how often the holder really builds a model, as opposed to handing out the one it has.
    WelcomeSetupHolder holder([&](std::vector<Row> rows) {
        ++made;
        return WelcomeSetupModel::make(std::move(rows), inputs());
    });
    auto heldSubscription = holder.modelChanged.connect([&] { ++held; });
    EXPECT_EQ(holder.model(), nullptr);
    auto first = holder.ensure({Row::Accessibility, Row::Microphone});
    first->press(Row::Microphone);
    // Set as well as answered, so a read made on the way back finds the same refusal the answer
    // gave.
    grants[PermissionKind::Microphone] = PermissionState::Denied;
    answer(0, PermissionState::Denied);
    holder.stop();
    EXPECT_TRUE(first->screenLeft());
    // The same row list gives back the same object with its touched flag and its Off row; only the
    // screen-left mark is cleared.
    auto again = holder.ensure({Row::Accessibility, Row::Microphone});
    EXPECT_EQ(again, first);
    EXPECT_FALSE(again->screenLeft());
    EXPECT_TRUE(again->touched());
    EXPECT_EQ(again->state(Row::Microphone), S::Off);
    // Another row list makes a new model. The old one is still referenced by this test, so the
    // holder has to stop it, or its poll would go on beside the new one's.
    auto other = holder.ensure({Row::Accessibility});
    EXPECT_NE(other, first);
    EXPECT_TRUE(first->screenLeft());
    EXPECT_FALSE(first->isPolling());
    EXPECT_FALSE(other->touched());
    // Three ensure() calls build two models, and modelChanged fires twice as well: the reuse in
    // the middle does not announce itself.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(held, 2);
}

} // namespace

namespace {

/// Looks run where the test says: held in a list, or on a worker whose
/// grant reads wait on a gate, as a device folder that does not answer would.
struct LooksFixture : SetupFixture {
    // Holds at most one entry in these tests, because the model asks for its next look only after
    // the answer of the one before has landed.
    std::vector<std::function<void()>> looks;

    WelcomeSetupModel::Inputs heldLooks()
    {
        WelcomeSetupModel::Inputs in = inputs();
        // Keeps the reading part of a look for later, while answers names the queue on which its
        // result is applied.
        in.lookAside = [this](std::function<void()> look) { looks.push_back(std::move(look)); };
        in.answers = &queue;
        return in;
    }

    /// Runs the first held look and then the main queue, where its answer lands.
    void runLook()
    {
        // Guards front(), which is undefined on an empty vector. A failure leaves only this
        // helper; the calling test goes on.
        ASSERT_FALSE(looks.empty());
        // Taken out of the list before it runs, since the answer may put a follow-up look into the
        // same list. That one stays there for the next runLook().
        auto look = std::move(looks.front());
        looks.erase(looks.begin());
        look();
        queue.runPending();
    }
};

TEST_F(LooksFixture, AReReadAskedDuringALookIsOneMoreLookAndAPressMeanwhileKeepsItsState)
{
    grants[PermissionKind::Microphone] = PermissionState::Denied;
    auto model = WelcomeSetupModel::make({Row::Accessibility, Row::Microphone}, heldLooks());
    model->takeUp();
    ASSERT_EQ(looks.size(), 1U);
    EXPECT_TRUE(model->isLooking());
    EXPECT_EQ(model->state(Row::Microphone), S::Idle) << "nothing read on the main thread";

    model->press(Row::Microphone); // the dialog opens while the look reads "denied"
    // Three kinds of request for a re-read arrive during one look: activation, a direct tick and
    // the poll. They are not queued one by one but remembered as a single follow-up.
    model->recheckIfOnScreen();
    model->tick();
    queue.advance(2); // poll ticks while the look is under way
    EXPECT_EQ(looks.size(), 1U) << "one look at a time";

    runLook();
    EXPECT_EQ(model->state(Row::Microphone), S::Waiting) << "a read older than the press does not undo it";
    ASSERT_EQ(looks.size(), 1U) << "the re-reads asked for meanwhile make one more look";
    answer(0, PermissionState::Granted);
    // Grants are read when a look runs and not when it was asked for, so this must be set before
    // the follow-up look runs.
    grants[PermissionKind::Microphone] = PermissionState::Granted;
    runLook();
    EXPECT_EQ(model->state(Row::Microphone), S::On);

    // Answers land in the order of their looks: a grant, then its withdrawal.
    grants[PermissionKind::Accessibility] = PermissionState::Granted;
    queue.advance(0.5);
    ASSERT_EQ(looks.size(), 1U);
    // Asked while the tick's look is under way, so it becomes the follow-up that will read the
    // withdrawal below.
    model->recheckIfOnScreen();
    runLook();
    EXPECT_EQ(model->state(Row::Accessibility), S::On);
    EXPECT_FALSE(model->isPolling()) << "the answer that reads Accessibility on ends the poll";
    ASSERT_EQ(looks.size(), 1U);
    grants[PermissionKind::Accessibility] = PermissionState::NotDetermined;
    runLook();
    EXPECT_EQ(model->state(Row::Accessibility), S::Idle) << "the later look's answer comes last";
    EXPECT_TRUE(looks.empty());
}

TEST_F(LooksFixture, NothingIsLookedAtWhileTheScreenIsLeftAndALateAnswerIsStillApplied)
{
    auto model = WelcomeSetupModel::make({Row::Accessibility, Row::Microphone, Row::SpeechModel}, heldLooks());
    model->takeUp();
    model->stop();
    modelReady = true;
    grants[PermissionKind::Microphone] = PermissionState::Granted;
    // None of these requests may be remembered while off screen, or a follow-up look would appear
    // as soon as the old look's answer lands.
    model->recheckIfOnScreen();
    model->tick();
    model->modelReadinessChanged();
    queue.advance(2);
    runLook(); // the look from before the screen was left
    EXPECT_TRUE(looks.empty()) << "no look while the welcome is not shown";
    // The old look has to be over, as only then can the takeUp() below start a new one at once.
    EXPECT_FALSE(model->isLooking());
    model->takeUp();
    ASSERT_EQ(looks.size(), 1U);
    runLook();
    EXPECT_EQ(model->state(Row::Microphone), S::On);
    EXPECT_EQ(model->state(Row::SpeechModel), S::On);
}

TEST_F(LooksFixture, ALookHeldOnABlockedReadLeavesTheMainThreadFree)
{
    std::mutex lock;
    std::condition_variable wake;
    // Both flags are guarded by the mutex: held keeps the worker inside its read, and reached
    // tells the test that the worker has got there.
    bool held = true;
    bool reached = false;
    WelcomeSetupModel::Inputs in = inputs();
    // Runs on the worker, so it uses only what the mutex guards and leaves the fixture's grants
    // alone. Once held is false, later reads pass straight through.
    in.check = [&](PermissionKind kind) {
        std::unique_lock guard(lock);
        reached = true;
        // One condition variable serves both directions, the worker's arrival and the test's
        // release, so both sides notify all and wait with a predicate.
        wake.notify_all();
        wake.wait(guard, [&] { return !held; });
        return kind == PermissionKind::Microphone ? PermissionState::Granted : PermissionState::NotDetermined;
    };
    ferrick::platform::SerialQueue worker(QStringLiteral("welcome-looks-test"));
    in.lookAside = [&worker](std::function<void()> look) { worker.async(std::move(look)); };
    in.answers = &queue;
    // Declared after the worker, so it opens the gate before the worker is destroyed, also when
    // the ASSERT below leaves the test early with a read still waiting.
    const auto letGo = qScopeGuard([&] {
        const std::lock_guard guard(lock);
        held = false;
        wake.notify_all();
    });
    auto model = WelcomeSetupModel::make({Row::Accessibility, Row::Microphone}, in);
    model->takeUp(); // returns although the read does not
    {
        std::unique_lock guard(lock);
        // The worker is a real thread, so this waits in real time, with a limit. The predicate
        // also covers a worker that arrived before the wait began.
        ASSERT_TRUE(wake.wait_for(guard, std::chrono::seconds(10), [&] { return reached; }));
    }
    queue.advance(3); // the main queue runs its ticks meanwhile
    EXPECT_TRUE(model->isLooking());
    EXPECT_EQ(model->state(Row::Microphone), S::Idle);
    {
        // The mutex is held for this block only: the worker must take it again to leave its wait,
        // and the loop below depends on that.
        const std::lock_guard guard(lock);
        held = false;
        wake.notify_all();
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The answer reaches the queue at a moment the test cannot know, so the queue is run until the
    // row turns on. After ten seconds the loop gives up and the check below fails, where a plain
    // wait would hang.
    while (model->state(Row::Microphone) != S::On && std::chrono::steady_clock::now() < end) {
        queue.runPending();
        std::this_thread::yield();
    }
    EXPECT_EQ(model->state(Row::Microphone), S::On) << "the answer reached the main thread";
    // Accessibility still reads NotDetermined, so the poll goes on until this call.
    model->stop();
}

} // namespace

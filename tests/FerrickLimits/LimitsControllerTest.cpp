/*
 * Runs the limits controller, the status-bar watcher, the alert policy and the notification
 * preference and sender against scripted readings and a fixed time. A test fills shared deques
 * with states, the readers hand those out poll by poll, and the answers reach the code under test
 * through a manual main queue, so nothing shows until the test runs or advances that queue. The
 * read runner passed in decides when a read happens: at once, when the test releases it, or on a
 * real worker thread. The alert policy, the preference and the figure are checked by tables of
 * cases, where each row holds inputs and the expected outcome.
 */
#include "FerrickLimits/LimitsController.h"
#include "FerrickLimits/StatusBarLimits.h"
#include "Platform/fake/FakeUserNotificationCenter.h"
#include "Platform/fake/HeldReads.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace ferrick::limits;
using ferrick::platform::HeldReads;
using ferrick::platform::InPlaceReads;
using ferrick::platform::ManualClock;
using ferrick::platform::ManualMainQueue;
using ferrick::platform::MemoryDefaultsStore;

namespace {

// A fixed zone keeps clock times in expected labels, such as 14:25, the same on every machine. It
// has to stay above now0, which uses it while the file's constants are being initialised in order.
const QTimeZone utc = QTimeZone::utc();
// The one "now" of these tests, in seconds since the epoch. Reset times and snapshot times are
// offsets from it, so 14:00 is the base for working out an expected clock time.
const double now0 = double(QDateTime(QDate(2026, 1, 5), QTime(14, 0), utc).toSecsSinceEpoch());

/// Answers the scripted states in turn, then keeps answering the last.
template<typename Reading, typename State>
class ScriptedReader final : public Reading
{
public:
    // The script is shared with the test, which can replace its contents while the reader is in
    // use and so decide what the next polls see. The read counter is optional; if given, it must
    // outlive the reader.
    explicit ScriptedReader(std::shared_ptr<std::deque<State>> script, int *reads = nullptr)
        : m_script(std::move(script)), m_reads(reads)
    {
    }
    // The script must never be empty, because front() is called without a check. There is no lock
    // either, so a test may replace the script only while no other thread can be reading.
    State latest() override
    {
        if (m_reads)
            ++*m_reads;
        State state = m_script->front();
        // The last state stays in the deque and is repeated. With {A, B} the calls give A, B, B,
        // B, so a script of one state means "unchanged at every poll".
        if (m_script->size() > 1)
            m_script->pop_front();
        return state;
    }

private:
    std::shared_ptr<std::deque<State>> m_script;
    int *m_reads;
};

// Wraps a ScriptedReader, which is final, and adds a count of watchingDidBegin calls, so a test
// can check that a start is announced once and before the first reading.
class ScriptedCodex final : public CodexLimitsReading
{
public:
    ScriptedCodex(std::shared_ptr<std::deque<CodexLimitsState>> script, int &reads, int &began)
        : m_inner(std::move(script), &reads), m_began(began)
    {
    }
    CodexLimitsState latest() override { return m_inner.latest(); }
    void watchingDidBegin() override { ++m_began; }

private:
    ScriptedReader<CodexLimitsReading, CodexLimitsState> m_inner;
    // A reference to the test's own counter, which must live longer than the reader that the
    // controller or watcher takes over.
    int &m_began;
};

// Keeps the notices in the order they were sent, so a test can compare the whole sequence and not
// just the number.
struct RecordingSender final : LimitsNotificationSending {
    std::vector<std::pair<QString, QString>> sent;
    void send(const QString &title, const QString &body) override { sent.emplace_back(title, body); }
};

// Both windows are still running: the 300-minute one resets in one hour, the 10080-minute one in a
// day. The default of 10 keeps the second window below the 80% alert mark, so tests on the primary
// window get no extra notice from it.
CodexLimitsState codexAt(double primary, double secondary = 10)
{
    return LimitsAvailable<CodexLimitsSnapshot>{
        {CodexLimitsWindow{primary, 300, now0 + 3600}, CodexLimitsWindow{secondary, 10080, now0 + 86400}, now0 - 60}};
}

ClaudeUsageState tokens(qint64 count)
{
    return LimitsAvailable<ClaudeUsageSnapshot>{{count, false, std::nullopt, now0 - 60}};
}

// Every source starts out as not installed or not configured, so a test scripts only the sources
// it is about. The controller is a local of each test body and is therefore destroyed before the
// counters, store and queue it was built with.
struct ControllerFixture : testing::Test {
    std::shared_ptr<std::deque<CodexLimitsState>> codex =
        std::make_shared<std::deque<CodexLimitsState>>(std::deque<CodexLimitsState>{LimitsNotInstalled{}});
    std::shared_ptr<std::deque<ClaudeUsageState>> claude =
        std::make_shared<std::deque<ClaudeUsageState>>(std::deque<ClaudeUsageState>{LimitsNotInstalled{}});
    std::shared_ptr<std::deque<ClaudeStatuslineState>> statusline =
        std::make_shared<std::deque<ClaudeStatuslineState>>(std::deque<ClaudeStatuslineState>{LimitsNotConfigured{}});
    std::shared_ptr<std::deque<ClaudePlanUsageState>> plan =
        std::make_shared<std::deque<ClaudePlanUsageState>>(std::deque<ClaudePlanUsageState>{LimitsNotInstalled{}});
    int codexReads = 0, began = 0, planReads = 0;
    std::shared_ptr<RecordingSender> sender = std::make_shared<RecordingSender>();
    MemoryDefaultsStore defaults;
    // Must stay above the queue, which is constructed from it; members are initialised in the
    // order they are declared.
    ManualClock clock;
    ManualMainQueue queue{clock};
    /// The readers answer at once; the answers come through the main queue.
    InPlaceReads reads;

    // Builds a controller on the fixture's scripts, with in-place reads unless the test passes its
    // own runner. The time function always returns now0, so advancing the queue triggers polls
    // without bringing the scripted resets any closer.
    std::unique_ptr<LimitsController> make(ferrick::platform::ReadRunning *runner = nullptr)
    {
        LimitsController::Readers readers;
        readers.codex = std::make_unique<ScriptedCodex>(codex, codexReads, began);
        readers.claude = std::make_unique<ScriptedReader<ClaudeUsageReading, ClaudeUsageState>>(claude);
        readers.statusline = std::make_unique<ScriptedReader<ClaudeStatuslineReading, ClaudeStatuslineState>>(statusline);
        readers.planUsage = std::make_unique<ScriptedReader<ClaudePlanUsageReading, ClaudePlanUsageState>>(plan, &planReads);
        return std::make_unique<LimitsController>(std::move(readers), sender, defaults, utc, queue,
                                                  runner ? *runner : reads, [] { return now0; });
    }
};

TEST_F(ControllerFixture, PollsOnlyWhileStartedAndClearsOnStop)
{
    *codex = {codexAt(42)};
    const auto controller = make();
    controller->refresh();
    // Running the queue rules out that a reading was taken and is merely waiting to be delivered.
    queue.runPending();
    EXPECT_EQ(codexReads, 0);
    EXPECT_FALSE(controller->codexLine());

    int changes = 0;
    const auto subscription = controller->changed.connect([&] { ++changes; });
    controller->start();
    // A second start must neither announce the watching again nor add a second poll; the counts of
    // 1 below depend on that.
    controller->start();
    queue.runPending();
    EXPECT_EQ(began, 1);
    EXPECT_EQ(codexReads, 1);
    ASSERT_TRUE(controller->codexLine());
    EXPECT_TRUE(controller->codexLine()->startsWith(QStringLiteral("Codex \u00B7 5h 42% used")));
    EXPECT_TRUE(controller->codexSpokenLine()->startsWith(QStringLiteral("Codex, 42 percent")));
    // One poll takes the Codex, Claude and status-line readings, yet observers are told once for
    // all of them.
    EXPECT_EQ(changes, 1);

    queue.advance(LimitsController::cadence);
    EXPECT_EQ(codexReads, 2);
    EXPECT_EQ(changes, 1) << "an unchanged poll publishes nothing";

    *statusline = {LimitsNoRateLimits{now0}};
    // Stopping publishes once and puts the states back to their starting values. The status line
    // shows as not configured although its script has just been changed, since a stop reads
    // nothing. Advancing ten cadences afterwards shows that the polling has ended too.
    controller->stop();
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(controller->codexLine());
    EXPECT_FALSE(controller->codexState());
    EXPECT_EQ(controller->claudeStatuslineState(), ClaudeStatuslineState(LimitsNotConfigured{}));
    EXPECT_EQ(controller->claudePlanUsageState(), ClaudePlanUsageState(LimitsNotInstalled{}));
    queue.advance(10 * LimitsController::cadence);
    EXPECT_EQ(codexReads, 2);
}

// Four polls, one script entry each. The first gives a good reading; the second has no data, so
// 42% and 1500 tokens stay. The third says not installed, which does replace them, and the fourth
// shows "no data" because no good reading is left to hold on to. The status line follows no such
// rule: its second state replaces the available one at once.
TEST_F(ControllerFixture, KeepsTheLastGoodReadingUntilNotInstalled)
{
    *codex = {codexAt(42), LimitsNoData{}, LimitsNotInstalled{}, LimitsNoData{}};
    *claude = {tokens(1500), LimitsNoData{}, LimitsNotInstalled{}, LimitsNoData{}};
    *statusline = {LimitsAvailable<ClaudeStatuslineSnapshot>{}, LimitsNoRateLimits{now0}};
    const auto controller = make();
    controller->start();
    queue.runPending();
    queue.advance(LimitsController::cadence);
    EXPECT_EQ(controller->codexState(), codexAt(42));
    EXPECT_EQ(controller->claudeUsageState(), tokens(1500));
    EXPECT_TRUE(controller->codexLine()->contains(QStringLiteral("42%")));
    EXPECT_EQ(controller->claudeStatuslineState(), ClaudeStatuslineState(LimitsNoRateLimits{now0})) << "no rule here";
    queue.advance(LimitsController::cadence);
    EXPECT_EQ(controller->codexState(), CodexLimitsState(LimitsNotInstalled{}));
    EXPECT_FALSE(controller->codexLine());
    queue.advance(LimitsController::cadence);
    EXPECT_EQ(controller->codexState(), CodexLimitsState(LimitsNoData{}));
    EXPECT_EQ(controller->claudeUsageState(), ClaudeUsageState(LimitsNoData{}));
}

// Alerts are on from the beginning, so the empty list of notices shows that a switched-off source
// is neither read nor announced. Once it is on, 90% crosses the 80 mark but not 100, and the other
// window at 20% crosses nothing, which leaves exactly one notice.
TEST_F(ControllerFixture, PlanUsageIsReadOnlyWhenSwitchedOn)
{
    *plan = {LimitsAvailable<ClaudePlanUsageSnapshot>{{{90}, {20}, now0}}};
    defaults.setValue(LimitsController::thresholdNotificationsEnabledKey, true);
    const auto controller = make();
    controller->start();
    queue.runPending();
    EXPECT_EQ(planReads, 0);
    EXPECT_EQ(controller->claudePlanUsageState(), ClaudePlanUsageState(LimitsNotInstalled{}));
    EXPECT_TRUE(sender->sent.empty());

    // The settings page writes the key; the running controller follows it.
    defaults.setValue(LimitsController::claudePlanUsageEnabledKey, true);
    controller->refresh();
    queue.runPending();
    EXPECT_EQ(planReads, 1);
    EXPECT_TRUE(controller->claudeLine()->contains(QStringLiteral("5h 90% used")));
    ASSERT_EQ(sender->sent.size(), 1u);
    EXPECT_EQ(sender->sent[0].second, QStringLiteral("Claude plan 5-hour limit: 80% used"));
}

// The reading of 100% and 83.4% is first seen with alerts off. That must not use up the crossings:
// when the key is set and the same values are read again, all three notices go out, 80 and 100 for
// the 5-hour window and 80 for the weekly one.
TEST_F(ControllerFixture, NotifiesOncePerThresholdAcrossStopsAndRearms)
{
    *codex = {codexAt(100, 83.4)};
    const auto controller = make();
    controller->start();
    queue.runPending();
    EXPECT_TRUE(sender->sent.empty()) << "off: nothing sent";

    defaults.setValue(LimitsController::thresholdNotificationsEnabledKey, true);
    controller->refresh();
    queue.runPending();
    const std::vector<std::pair<QString, QString>> expected{
        {QStringLiteral("Ondrel"), QStringLiteral("Codex 5-hour limit: 80% used")},
        {QStringLiteral("Ondrel"), QStringLiteral("Codex 5-hour limit: 100% used")},
        {QStringLiteral("Ondrel"), QStringLiteral("Codex weekly limit: 80% used")},
    };
    EXPECT_EQ(sender->sent, expected);

    // Closing and reopening the hub announces nothing again.
    controller->stop();
    controller->start();
    queue.runPending();
    EXPECT_EQ(sender->sent.size(), 3u);

    // Falling below 100 re-arms it only.
    *codex = {codexAt(95, 83.4), codexAt(100, 83.4)};
    // Reads run in place, so the first refresh takes 95 and the second 100 before the queue
    // delivers either. Handled in that order, 95 re-arms only the 100 mark, being still above 80,
    // and the following 100 sends one more notice.
    controller->refresh();
    controller->refresh();
    queue.runPending();
    ASSERT_EQ(sender->sent.size(), 4u);
    EXPECT_EQ(sender->sent.back().second, QStringLiteral("Codex 5-hour limit: 100% used"));
}

TEST_F(ControllerFixture, ReadingsComeBackThroughTheMainQueueInOrderAndNotAfterAStop)
{
    // Holds each read back until runAll, which splits a poll into three steps that can be checked
    // apart: asked for, read, and published by the queue.
    HeldReads held;
    *codex = {codexAt(42)};
    const auto controller = make(&held);
    int changes = 0;
    const auto subscription = controller->changed.connect([&] { ++changes; });
    controller->start();
    EXPECT_EQ(codexReads, 0) << "nothing is read on the asking thread";
    EXPECT_EQ(began, 0);
    held.runAll();
    EXPECT_EQ(began, 1) << "told before the first reading";
    EXPECT_EQ(codexReads, 1);
    EXPECT_FALSE(controller->codexLine()) << "published on the main queue, not on the reading thread";
    queue.runPending();
    ASSERT_TRUE(controller->codexLine());
    EXPECT_TRUE(controller->codexLine()->contains(QStringLiteral("42%")));

    // A tick while the tap's poll has not started yet: one reading, the later one.
    *codex = {codexAt(50), codexAt(60)};
    controller->refresh();
    queue.advance(LimitsController::cadence);
    // Both polls are waiting, but only one may take a reading when they run. The count therefore
    // goes from 1 to 2, and the line shows 50%, the first scripted value; had both polls read, the
    // script would have moved on to 60%.
    ASSERT_EQ(held.count(), 2u);
    held.runAll();
    queue.runPending();
    EXPECT_EQ(codexReads, 2);
    EXPECT_TRUE(controller->codexLine()->contains(QStringLiteral("50%")));
    EXPECT_EQ(changes, 2);

    // Readings still out when the hub closes are not shown afterwards.
    queue.advance(LimitsController::cadence);
    ASSERT_EQ(held.count(), 1u);
    // The stop comes while a read is still held. Its answer arrives afterwards and must be
    // dropped, or the line would come back after the hub has closed.
    controller->stop();
    held.runAll();
    queue.runPending();
    EXPECT_FALSE(controller->codexLine());
    EXPECT_FALSE(controller->codexState());
    EXPECT_EQ(changes, 3) << "the stop, and nothing after it";
}

/// A Codex reader whose file read hangs until the test lets it go.
class HangingCodex final : public CodexLimitsReading
{
public:
    // Shared by the test thread and the reading thread; the mutex guards every field. The reader
    // sets entered, returned and thread, the test sets open, and the condition variable signals
    // changes in both directions.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false, entered = false, returned = false;
        std::thread::id thread;
    };
    explicit HangingCodex(std::shared_ptr<Gate> gate)
        : m_gate(std::move(gate))
    {
    }
    // Reports that it has been entered, then blocks until the gate opens. The wait gives up the
    // mutex, so the test can lock it and look at the flags while the read hangs.
    CodexLimitsState latest() override
    {
        std::unique_lock lock(m_gate->mutex);
        m_gate->thread = std::this_thread::get_id();
        m_gate->entered = true;
        m_gate->changed.notify_all();
        // A limit, so a read on the main thread fails the case instead of hanging it.
        m_gate->changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_gate->open; });
        m_gate->returned = true;
        return codexAt(42);
    }

private:
    std::shared_ptr<Gate> m_gate;
};

TEST_F(ControllerFixture, AHangingReadLeavesTheMainThreadFreeAndShowsWhenItEnds)
{
    auto gate = std::make_shared<HangingCodex::Gate>();
    auto worker = std::make_unique<ferrick::platform::ReadWorker>(QStringLiteral("test.limits"));
    // Only the Codex and Claude readers are supplied here, so the controller has to poll with the
    // other two left unset.
    LimitsController::Readers readers;
    readers.codex = std::make_unique<HangingCodex>(gate);
    readers.claude = std::make_unique<ScriptedReader<ClaudeUsageReading, ClaudeUsageState>>(claude);
    auto controller = std::make_unique<LimitsController>(std::move(readers), sender, defaults, utc, queue, *worker,
                                                         [] { return now0; });
    controller->start();
    {
        // If start() had read on this thread, it would have come back only after the five-second
        // limit with returned already set, and the next check would fail. Otherwise the wait lasts
        // until the worker has entered the read, which is also when the thread id becomes valid to
        // compare.
        std::unique_lock lock(gate->mutex);
        EXPECT_FALSE(gate->returned) << "the poll waited for the file read";
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->entered; }));
        EXPECT_NE(gate->thread, std::this_thread::get_id());
    }
    bool ran = false;
    queue.post([&] { ran = true; });
    // Five cadences pass with the read still blocked. The queue must go on running posted work,
    // and no line may appear yet.
    queue.advance(5 * LimitsController::cadence); // ticks while the read hangs
    EXPECT_TRUE(ran);
    EXPECT_FALSE(controller->codexLine());

    {
        // The flag changes under the mutex, so the reader cannot check it and then miss the
        // notification.
        std::lock_guard lock(gate->mutex);
        gate->open = true;
        gate->changed.notify_all();
    }
    // The worker runs in real time, which the manual clock does not control, so this loop is
    // bounded by the steady clock. It has to keep running the queue, because the answer is
    // published only from there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!controller->codexLine() && std::chrono::steady_clock::now() < deadline) {
        queue.runPending();
        std::this_thread::yield();
    }
    ASSERT_TRUE(controller->codexLine());
    EXPECT_TRUE(controller->codexLine()->contains(QStringLiteral("42%")));
    controller->stop();
    // The controller was given a reference to the worker, so it goes first. On an early return
    // from a failed assertion the locals are destroyed in the same order, as the worker is
    // declared before the controller.
    controller.reset();
    worker.reset();
}

TEST(LimitsThresholdAlertPolicy, CrossingsPerChannel)
{
    struct Step {
        const char *channel;
        double percent;
        std::vector<int> expected;
    };
    // The steps share one policy, so each depends on those before it. On "a", 80 fires, 85 stays
    // quiet, 79 re-arms and 81 fires again. On "b", a jump from 50 to 100 gives both marks, 95
    // re-arms only 100, and a NaN re-arms both. "c" and "d" each fire at 90, since the channels
    // are tracked apart.
    const std::vector<Step> steps{
        {"a", 79.9, {}},      {"a", 80, {80}}, {"a", 85, {}},          {"a", 79, {}},      {"a", 81, {80}},
        {"b", 50, {}},        {"b", 100, {80, 100}},                   {"b", 95, {}},      {"b", 100, {100}},
        {"b", std::nan(""), {}}, {"b", 100, {80, 100}}, {"c", 90, {80}}, {"d", 90, {80}}, {"c", 90, {}},
    };
    LimitsThresholdAlertPolicy policy;
    // The step number is printed on failure because a wrong result can stem from state left by an
    // earlier step.
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(policy.crossings(QString::fromLatin1(steps[i].channel), steps[i].percent), steps[i].expected)
            << "step " << i;
}

// One row for either a switch by the user or a refresh. An empty stored or storedAfter means that
// the key is absent, which is different from a stored false. The enabled and denied fields are the
// two values expected in the callback.
struct PreferenceCase {
    const char *name;
    std::optional<bool> stored;
    bool switchTo; // ignored for refresh rows
    bool isRefresh;
    std::optional<ferrick::platform::NotificationAuthorization> status;
    std::optional<bool> requestAnswer;
    bool enabled, denied;
    std::optional<bool> storedAfter;
    int requests;
};

class ThresholdPreference : public testing::TestWithParam<PreferenceCase>
{
};

TEST_P(ThresholdPreference, StoresOnOnlyAfterTheSystemAllows)
{
    using ferrick::platform::NotificationAuthorization;
    const PreferenceCase &c = GetParam();
    ManualClock clock;
    ManualMainQueue queue{clock};
    ferrick::platform::FakeUserNotificationCenter center(queue);
    center.setAuthorization(c.status);
    center.setRequestAnswer(c.requestAnswer);
    CenterLimitsNotificationAuthorizer authorizer(center);
    MemoryDefaultsStore defaults;
    if (c.stored)
        defaults.setValue(ThresholdNotificationsPreference::key, *c.stored);
    // Starts empty so that a callback that never comes fails the assertion below instead of
    // passing as {false, false}.
    std::optional<std::pair<bool, bool>> result;
    const auto done = [&](bool enabled, bool denied) { result = {enabled, denied}; };
    if (c.isRefresh)
        ThresholdNotificationsPreference::refresh(authorizer, defaults, done);
    else
        ThresholdNotificationsPreference::setEnabled(c.switchTo, authorizer, defaults, done);
    // The fake centre is built on this queue, so the queue is run before the outcome is checked.
    queue.runPending();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::make_pair(c.enabled, c.denied));
    EXPECT_EQ(defaults.boolValue(ThresholdNotificationsPreference::key), c.storedAfter);
    EXPECT_EQ(center.authorizationRequests(), c.requests);
}

using NA = ferrick::platform::NotificationAuthorization;
// Switching on asks once and stores the answer, so a refusal writes false where no key was.
// Switching off does not ask, and reports denied as false even with the status at denied. A
// refresh never asks: it leaves an absent key absent, turns a stored true into false when the
// system denies, and keeps it when the system is undecided.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThresholdPreference,
    testing::Values(PreferenceCase{"OnGranted", std::nullopt, true, false, std::nullopt, true, true, false, true, 1},
                    PreferenceCase{"OnRefused", std::nullopt, true, false, std::nullopt, false, false, true, false, 1},
                    PreferenceCase{"OffNeverAsks", true, false, false, NA::denied, false, false, false, false, 0},
                    PreferenceCase{"RefreshStoredOffNeverAsks", std::nullopt, false, true, NA::denied, std::nullopt,
                                   false, false, std::nullopt, 0},
                    PreferenceCase{"RefreshDeniedTurnsOff", true, false, true, NA::denied, std::nullopt, false, true,
                                   false, 0},
                    PreferenceCase{"RefreshUndecidedStaysOn", true, false, true, NA::notDetermined, std::nullopt, true,
                                   false, true, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// The same title and text are sent twice on purpose. If identifiers were derived from the content,
// the second notice would take the place of the first, and the differing identifiers and the zero
// replacesId would not hold.
TEST(CenterLimitsNotificationSender, EachNoticeIsSeparateSilentAndWithoutClick)
{
    ManualClock clock;
    ManualMainQueue queue{clock};
    ferrick::platform::FakeUserNotificationCenter center(queue);
    CenterLimitsNotificationSender sender(center);
    sender.send(QStringLiteral("Ondrel"), QStringLiteral("Codex 5-hour limit: 80% used"));
    sender.send(QStringLiteral("Ondrel"), QStringLiteral("Codex 5-hour limit: 80% used"));
    queue.runPending();
    QList<ferrick::platform::UserNotificationRequest> delivered;
    center.deliveredNotifications([&](auto list) { delivered = list; });
    // The list is handed to a callback, so the queue is run again before it is looked at.
    queue.runPending();
    ASSERT_EQ(delivered.size(), 2);
    EXPECT_NE(delivered[0].identifier, delivered[1].identifier);
    // What the server is asked: Ondrel's name, the title and body, no
    // actions, no sound, nothing replaced.
    ASSERT_EQ(center.server().calls().size(), 2);
    for (const auto &call : center.server().calls()) {
        EXPECT_EQ(call.request.applicationName, QStringLiteral("Ondrel"));
        EXPECT_EQ(call.request.summary, QStringLiteral("Ondrel"));
        EXPECT_EQ(call.request.body, QStringLiteral("Codex 5-hour limit: 80% used"));
        EXPECT_TRUE(call.request.actions.isEmpty());
        EXPECT_EQ(call.request.hints.value(QStringLiteral("suppress-sound")), QVariant(true));
        EXPECT_EQ(call.request.replacesId, 0u);
    }
    for (const auto &request : delivered) {
        EXPECT_TRUE(request.identifier.startsWith(CenterLimitsNotificationSender::identifierPrefix));
        EXPECT_EQ(request.content.title, QStringLiteral("Ondrel"));
        EXPECT_EQ(request.content.sound, ferrick::platform::UserNotificationSound::none());
        EXPECT_FALSE(request.content.reportsClick);
    }
}

// The status-bar figure.

CodexLimitsState codexWindows(std::optional<CodexLimitsWindow> primary, std::optional<CodexLimitsWindow> secondary)
{
    // Unlike codexAt, either window can be left out and its length and reset time chosen freely.
    return LimitsAvailable<CodexLimitsSnapshot>{{primary, secondary, now0 - 60}};
}

// These windows carry no length of their own; which of the two arguments is used says whether it
// is the five-hour or the seven-day window.
ClaudeStatuslineState claudeWindows(std::optional<ClaudeStatuslineWindow> fiveHour,
                                    std::optional<ClaudeStatuslineWindow> sevenDay)
{
    return LimitsAvailable<ClaudeStatuslineSnapshot>{{fiveHour, sevenDay, now0 - 60}};
}

struct FigureCase {
    const char *name;
    CodexLimitsState codex;
    ClaudeStatuslineState statusline;
    // Empty means that no figure is shown at all. That differs from a reading of "--", which is
    // expected when a source is connected but has no usable window.
    std::optional<StatusBarLimitsReading> expected;
};

class StatusBarFigure : public testing::TestWithParam<FigureCase>
{
};

TEST_P(StatusBarFigure, PicksTheMostUsedRunningWindow)
{
    const FigureCase &c = GetParam();
    EXPECT_EQ(StatusBarLimitsPresentation::make(c.codex, c.statusline, now0, utc), c.expected);
}

// Thirty hours ahead is further off than a 300-minute window can reach, so such a window has no
// elapsed time to project from, and its label is expected without a run-out time.
const double later = now0 + 3600 * 30;
// Under 3 % of a week gone: too early for a run-out projection.
const double weekBarelyBegun = now0 + 10080 * 60 * 0.98;
const QString noData = QStringLiteral("No usage data available \u2014 this is not a malfunction");

// Rounding comes before the mark is tested: 79.4 gives "79%", while 79.5 becomes 80 and gets the
// exclamation mark. A window that resets exactly at now0 no longer counts. In the last row 240 of
// 300 minutes have gone at 90%, so an even pace fills the remaining 10% in just under 27 minutes,
// ahead of the reset at 15:00; the label is expected to say 14:25.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusBarFigure,
    testing::Values(
        FigureCase{"EarlierWinsOnATie", codexWindows(CodexLimitsWindow{42, 300, later}, std::nullopt),
                   claudeWindows(ClaudeStatuslineWindow{42, later}, std::nullopt),
                   StatusBarLimitsReading{QStringLiteral("42%"), QStringLiteral("Codex, 42% used")}},
        FigureCase{"ShorterWindowWinsOnEqualUse",
                   codexWindows(CodexLimitsWindow{42, 10080, later}, CodexLimitsWindow{42, 300, later}),
                   LimitsNotConfigured{}, StatusBarLimitsReading{QStringLiteral("42%"), QStringLiteral("Codex, 42% used")}},
        FigureCase{"WeeklyAtNinety", codexWindows(CodexLimitsWindow{10, 300, later}, CodexLimitsWindow{90, 10080, weekBarelyBegun}),
                   LimitsNotConfigured{}, StatusBarLimitsReading{QStringLiteral("90%!"), QStringLiteral("Codex, 90% used")}},
        FigureCase{"ResetNowIsNoCandidate", codexWindows(CodexLimitsWindow{50, 300, now0}, std::nullopt),
                   LimitsNotConfigured{}, StatusBarLimitsReading{QStringLiteral("--"), noData}},
        FigureCase{"NoRateLimitsGivesNoData", LimitsNotInstalled{}, LimitsNoRateLimits{now0},
                   StatusBarLimitsReading{QStringLiteral("--"), noData}},
        FigureCase{"NothingConnected", LimitsNotInstalled{}, LimitsNotConfigured{}, std::nullopt},
        FigureCase{"BelowTheMark", codexWindows(CodexLimitsWindow{79.4, 300, later}, std::nullopt), LimitsNotConfigured{},
                   StatusBarLimitsReading{QStringLiteral("79%"), QStringLiteral("Codex, 79% used")}},
        FigureCase{"RoundedValueDecides", LimitsNotInstalled{}, claudeWindows(ClaudeStatuslineWindow{79.5, later}, std::nullopt),
                   StatusBarLimitsReading{QStringLiteral("80%!"), QStringLiteral("Claude, 80% used")}},
        FigureCase{"RunOutInTheLabel", codexWindows(CodexLimitsWindow{90, 300, now0 + 3600}, std::nullopt),
                   LimitsNotConfigured{}, StatusBarLimitsReading{QStringLiteral("90%!"),
                                                                QStringLiteral("Codex, 90% used, runs out at 14:25")}}),
    [](const auto &info) { return std::string(info.param.name); });

// The three callbacks come from the start, the tick after 30 seconds and the explicit refresh. The
// refresh before the start adds none, and neither do the stop or the ten intervals after it.
TEST(StatusBarLimitsWatcher, PublishesOnlyWhileStartedOnEveryTick)
{
    auto codex = std::make_shared<std::deque<CodexLimitsState>>(
        std::deque<CodexLimitsState>{codexWindows(CodexLimitsWindow{85, 300, later}, std::nullopt)});
    auto statusline = std::make_shared<std::deque<ClaudeStatuslineState>>(
        std::deque<ClaudeStatuslineState>{LimitsNotConfigured{}});
    int reads = 0, began = 0;
    ManualClock clock;
    ManualMainQueue queue{clock};
    InPlaceReads inPlace;
    StatusBarLimitsWatcher watcher(std::make_unique<ScriptedCodex>(codex, reads, began),
                                   std::make_unique<ScriptedReader<ClaudeStatuslineReading, ClaudeStatuslineState>>(statusline),
                                   30, queue, inPlace, [] { return now0; }, utc);
    int calls = 0;
    watcher.setOnChanged([&] { ++calls; });
    watcher.refresh(now0);
    queue.runPending();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(watcher.text());

    watcher.start();
    queue.runPending();
    EXPECT_EQ(watcher.text(), QStringLiteral("85%!"));
    EXPECT_EQ(watcher.accessibilityLabel(), QStringLiteral("Codex, 85% used"));
    queue.advance(30);
    EXPECT_EQ(calls, 2) << "every refresh calls back, changed or not";

    *codex = {LimitsNotInstalled{}};
    // With Codex not installed and the status line not configured there is no figure, so text and
    // label become empty, yet the callback still comes.
    watcher.refresh(now0);
    queue.runPending();
    EXPECT_FALSE(watcher.text());
    EXPECT_FALSE(watcher.accessibilityLabel());

    watcher.stop();
    queue.advance(300);
    EXPECT_EQ(calls, 3);
}

TEST(StatusBarLimitsWatcher, ShowsAnAnswerOnlyOnceItIsBackAndNotAfterAStop)
{
    auto codex = std::make_shared<std::deque<CodexLimitsState>>(
        std::deque<CodexLimitsState>{codexWindows(CodexLimitsWindow{85, 300, later}, std::nullopt)});
    auto statusline = std::make_shared<std::deque<ClaudeStatuslineState>>(
        std::deque<ClaudeStatuslineState>{LimitsNotConfigured{}});
    int reads = 0, began = 0;
    ManualClock clock;
    ManualMainQueue queue{clock};
    HeldReads held;
    StatusBarLimitsWatcher watcher(std::make_unique<ScriptedCodex>(codex, reads, began),
                                   std::make_unique<ScriptedReader<ClaudeStatuslineReading, ClaudeStatuslineState>>(statusline),
                                   30, queue, held, [] { return now0; }, utc);
    int calls = 0;
    watcher.setOnChanged([&] { ++calls; });
    watcher.start();
    EXPECT_EQ(reads, 0);
    EXPECT_FALSE(watcher.text());
    held.runAll();
    queue.runPending();
    EXPECT_EQ(watcher.text(), QStringLiteral("85%!"));
    EXPECT_EQ(calls, 1);

    // The status menu opens (a refresh) and the bubble goes before the answer is back.
    *codex = {codexWindows(CodexLimitsWindow{90, 300, later}, std::nullopt)};
    watcher.refresh(now0);
    // The refresh is still held when the watcher stops, so its 90% must be dropped on arrival. The
    // count stays at 1, which also shows that the stop clears the text without calling back.
    watcher.stop();
    held.runAll();
    queue.runPending();
    EXPECT_FALSE(watcher.text());
    EXPECT_EQ(calls, 1);
}

} // namespace

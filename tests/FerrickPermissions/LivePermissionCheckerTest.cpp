/*
 * Checks how a stored consent answer, the capability probes and the process start time combine
 * into one permission state, and how a request turns a prompt's answer into a stored record and a
 * reported state. The table cases write a record to a consent file in a temporary directory and
 * read it through a checker. The requester cases put requester, checker, probes and prompt over
 * one shared store. The prompt double holds its callback, so a prompted request stays open until
 * the test calls pending.
 */
#include "FerrickPermissions/CapabilityProbing.h"
#include "FerrickPermissions/ConsentPrompting.h"
#include "FerrickPermissions/ConsentStore.h"
#include "FerrickPermissions/LivePermissionChecker.h"
#include "FerrickPermissions/LivePermissionRequester.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace ferrick::permissions;
using K = PermissionKind;
using S = PermissionState;

namespace {

// What counts is its order against the answer times: the records below are answered at 990 or
// 1010, and the requester fixture's clock stands at 1005.
constexpr double processStart = 1000;

class FakeProbes final : public CapabilityProbing
{
public:
    bool isAvailable(K kind) const override { return missing.count(kind) == 0; }
    std::set<K> missing;
};

class FakePrompt final : public ConsentPrompting
{
public:
    // A later ask replaces the held callback even if the earlier one was not answered, while asked
    // keeps the whole history. Calling pending before any ask would throw, as an empty
    // std::function does.
    void ask(K kind, std::function<void(ConsentPromptAnswer)> answer) override
    {
        asked.append(kind);
        pending = std::move(answer);
    }
    QList<K> asked;
    std::function<void(ConsentPromptAnswer)> pending;
};

struct CheckerRow {
    const char *name;
    K kind;
    // With nullopt the test writes nothing, so the checker meets a kind that has no record.
    std::optional<ConsentRecord> record;
    bool facilityMissing;
    S state;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name on a failure in
// place of its raw bytes.
void PrintTo(const CheckerRow &row, std::ostream *out) { *out << row.name; }

class LivePermissionCheckerTable : public ::testing::TestWithParam<CheckerRow>
{
};

TEST_P(LivePermissionCheckerTable, ReadsTheAnswerLoweredByTheProbes)
{
    QTemporaryDir dir;
    ConsentStore store(dir.filePath("consent.json"));
    if (GetParam().record)
        ASSERT_TRUE(store.setAnswer(GetParam().kind, GetParam().record->answer, GetParam().record->answeredAt));
    FakeProbes probes;
    if (GetParam().facilityMissing)
        probes.missing.insert(GetParam().kind);
    const LivePermissionChecker checker(store, probes, processStart);
    EXPECT_EQ(checker.state(GetParam().kind), GetParam().state);
}

const ConsentRecord grantedBefore{ConsentAnswer::Granted, processStart - 10};
const ConsentRecord grantedSince{ConsentAnswer::Granted, processStart + 10};
const ConsentRecord denied{ConsentAnswer::Denied, processStart - 10};

// A missing facility gives Denied even over a grant from 990. For screen recording the start time
// decides: a grant at 990 reads as Granted, one at 1010 as GrantedPendingRelaunch, while input
// monitoring granted at the same 1010 is simply Granted.
INSTANTIATE_TEST_SUITE_P(
    Table, LivePermissionCheckerTable,
    ::testing::Values(
        CheckerRow{"NeverAnswered", K::Microphone, std::nullopt, false, S::NotDetermined},
        CheckerRow{"Granted", K::Microphone, grantedBefore, false, S::Granted},
        CheckerRow{"Denied", K::Calendar, denied, false, S::Denied},
        CheckerRow{"GrantedButNoCaptureSource", K::Microphone, grantedBefore, true, S::Denied},
        CheckerRow{"UnansweredAndNoDisplay", K::Accessibility, std::nullopt, true, S::Denied},
        CheckerRow{"ScreenRecordingGrantedBeforeThisRun", K::ScreenRecording, grantedBefore, false, S::Granted},
        CheckerRow{"ScreenRecordingGrantedSinceThisRunStarted", K::ScreenRecording, grantedSince, false,
                   S::GrantedPendingRelaunch},
        CheckerRow{"OtherKindsTakeEffectAtOnce", K::InputMonitoring, grantedSince, false, S::Granted},
        CheckerRow{"AudioRecordingIsNeverRead", K::AudioCapture, grantedBefore, false, S::Unknown}),
    [](const auto &info) { return std::string(info.param.name); });

class LivePermissionRequesterTest : public ::testing::Test
{
protected:
    LivePermissionRequesterTest()
        : store(dir.filePath("consent.json"))
        , checker(store, probes, processStart)
        , requester(store, checker, probes, prompt, [this] { return clock; })
    {
    }

    // Returns nullopt when the request is still waiting for the prompt. The callback refers to a
    // local, so use this for requests that resolve within the call.
    std::optional<S> request(K kind)
    {
        std::optional<S> answer;
        requester.request(kind, [&answer](S state) { answer = state; });
        return answer;
    }

    // Members are built in declaration order: the directory has to exist before the store gets a
    // path inside it, and the store and doubles before the checker and requester that refer to
    // them.
    QTemporaryDir dir;
    double clock = processStart + 5;
    FakeProbes probes;
    FakePrompt prompt;
    ConsentStore store;
    LivePermissionChecker checker;
    LivePermissionRequester requester;
};

TEST_F(LivePermissionRequesterTest, AllowStoresTheGrant)
{
    std::optional<S> answer;
    requester.request(K::Microphone, [&](S state) { answer = state; });
    EXPECT_EQ(prompt.asked, QList<K>{K::Microphone});
    EXPECT_FALSE(answer); // only the person's answer resolves it
    prompt.pending(ConsentPromptAnswer::Allow);
    EXPECT_EQ(answer, S::Granted);
    EXPECT_EQ(store.record(K::Microphone)->answer, ConsentAnswer::Granted);
}

// The clock stores the grant at 1005, after the process start of 1000, so the checker's relaunch
// rule applies.
TEST_F(LivePermissionRequesterTest, ScreenRecordingGrantWaitsForARelaunch)
{
    std::optional<S> answer;
    requester.request(K::ScreenRecording, [&](S state) { answer = state; });
    prompt.pending(ConsentPromptAnswer::Allow);
    EXPECT_EQ(answer, S::GrantedPendingRelaunch);
}

TEST_F(LivePermissionRequesterTest, DenyStoresTheRefusalAndClosingStoresNothing)
{
    std::optional<S> answer;
    requester.request(K::Calendar, [&](S state) { answer = state; });
    prompt.pending(ConsentPromptAnswer::Dismissed);
    EXPECT_EQ(answer, S::NotDetermined);
    EXPECT_FALSE(store.record(K::Calendar));

    requester.request(K::Calendar, [&](S state) { answer = state; });
    prompt.pending(ConsentPromptAnswer::Deny);
    EXPECT_EQ(answer, S::Denied);
    EXPECT_EQ(store.record(K::Calendar)->answer, ConsentAnswer::Denied);
}

// Audio capture cannot be read and a microphone without its facility is already Denied, so both
// resolve inside the call and the prompt stays unused.
TEST_F(LivePermissionRequesterTest, NothingIsAskedThatCannotChangeAnything)
{
    EXPECT_EQ(request(K::AudioCapture), S::Unknown);
    probes.missing.insert(K::Microphone);
    EXPECT_EQ(request(K::Microphone), S::Denied);
    EXPECT_TRUE(prompt.asked.isEmpty());
}

TEST_F(LivePermissionRequesterTest, AnAnswerThatCannotBeStoredIsNotReportedAsGiven)
{
    // A folder where the file should be: nothing can be written.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("consent.json")));
    std::optional<S> answer;
    requester.request(K::Microphone, [&](S state) { answer = state; });
    prompt.pending(ConsentPromptAnswer::Allow);
    EXPECT_EQ(answer, S::NotDetermined);
}

} // namespace

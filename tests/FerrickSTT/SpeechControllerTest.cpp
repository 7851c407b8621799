/*
 * Drives a speech controller through recording, stopping, cancelling and failing, with a fake
 * transcriber in place of real capture. The fixture turns the controller's callbacks into one
 * ordered list of strings and its status changes into another, so tests compare whole sequences. A
 * test starts and stops the recording, then plays the transcriber's part by calling the completion
 * or failure callback that the fake has kept. The stop must come before the completion is called,
 * because that is when the fake receives it.
 */
#include "FerrickSTT/SpeechController.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace ferrick::stt;

namespace {

// Counts the calls and keeps the callbacks instead of running them, so the test decides when, and
// whether, an outcome arrives.
class FakeTranscriber final : public SpeechTranscribing
{
public:
    void startCapture() override { ++starts; }
    void stopCapture(Completion completion) override
    {
        ++stops;
        pending = std::move(completion);
    }
    void cancelCapture() override { ++cancels; }
    void setOnCaptureFailed(std::function<void()> callback) override { onCaptureFailed = std::move(callback); }

    int starts = 0;
    int stops = 0;
    int cancels = 0;
    // Empty until the first stopCapture. A later stop replaces it, and calling it does not clear
    // it.
    Completion pending;
    std::function<void()> onCaptureFailed;
};

class SpeechControllerTest : public testing::Test
{
protected:
    SpeechControllerTest()
    {
        // Reading lastTranscript inside the callback is what proves the order: the value must
        // already be stored when the callback runs.
        controller->onTranscriptReady = [this](const QString &text) {
            events.push_back("transcript:" + text.toStdString());
            lastTranscriptSeenInCallback = controller->lastTranscript.value();
        };
        controller->onRecordingChanged = [this](bool on) { events.push_back(on ? "recording:on" : "recording:off"); };
        controller->onDictationEmpty = [this] { events.push_back("empty"); };
        controller->onDictationNoModel = [this] { events.push_back("noModel"); };
        controller->onDictationEngineFailure = [this] { events.push_back("engineFailure"); };
        statusWatch = controller->status.observe([this](STTStatus s) { statuses.push_back(s); });
    }

    std::shared_ptr<FakeTranscriber> transcriber = std::make_shared<FakeTranscriber>();
    std::unique_ptr<SpeechController> controller = std::make_unique<SpeechController>(transcriber);
    std::vector<std::string> events;
    std::vector<STTStatus> statuses;
    std::optional<QString> lastTranscriptSeenInCallback;
    // Declared last, so it is destroyed first, while the controller and the vector its observer
    // writes to still exist.
    ferrick::core::Subscription statusWatch;
};

struct OutcomeCase {
    const char *name;
    DictationStopOutcome outcome;
    std::vector<std::string> callbacks;
    // The full run of statuses after the outcome: a failed or empty dictation passes through
    // Failed before Idle.
    std::vector<STTStatus> statusesAfterStop;
};

void PrintTo(const OutcomeCase &c, std::ostream *os)
{
    *os << c.name;
}

class SpeechControllerOutcomeTest : public SpeechControllerTest, public testing::WithParamInterface<OutcomeCase>
{
};

} // namespace

TEST_P(SpeechControllerOutcomeTest, EachOutcomeGivesOneCallbackAndEndsIdle)
{
    const OutcomeCase &c = GetParam();
    controller->startRecording();
    controller->stopRecording();
    // Calling an empty std::function throws, so the test ends here if no completion was handed
    // over.
    ASSERT_TRUE(transcriber->pending);
    // Drops what start and stop recorded, so the expected lists hold only what the outcome causes.
    statuses.clear();
    events.clear();
    transcriber->pending(c.outcome);
    EXPECT_EQ(events, c.callbacks);
    EXPECT_EQ(statuses, c.statusesAfterStop);
    EXPECT_EQ(controller->status.value(), STTStatus::Idle);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SpeechControllerOutcomeTest,
    testing::Values(
        OutcomeCase {"Transcript", DictationStopOutcome::transcript("hello"), {"transcript:hello"}, {STTStatus::Idle}},
        OutcomeCase {"EmptyTranscript",
                     DictationStopOutcome::transcript(""),
                     {"empty"},
                     {STTStatus::Failed, STTStatus::Idle}},
        OutcomeCase {"Silence", DictationStopOutcome::silence(), {"empty"}, {STTStatus::Failed, STTStatus::Idle}},
        OutcomeCase {"NoModel", DictationStopOutcome::noModel(), {"noModel"}, {STTStatus::Failed, STTStatus::Idle}},
        OutcomeCase {"EngineFailure",
                     DictationStopOutcome::engineFailure(),
                     {"engineFailure"},
                     {STTStatus::Failed, STTStatus::Idle}}),
    [](const testing::TestParamInfo<OutcomeCase> &info) { return info.param.name; });

TEST_F(SpeechControllerTest, ATranscriptIsStoredBeforeItsCallbackAndAnEmptyOneLeavesItAlone)
{
    controller->startRecording();
    controller->stopRecording();
    transcriber->pending(DictationStopOutcome::transcript("first words"));
    EXPECT_EQ(lastTranscriptSeenInCallback, QString("first words"));

    controller->startRecording();
    controller->stopRecording();
    transcriber->pending(DictationStopOutcome::transcript(""));
    EXPECT_EQ(controller->lastTranscript.value(), QString("first words"));
}

TEST_F(SpeechControllerTest, CommandsOutsideTheirStatusChangeNothing)
{
    controller->stopRecording();
    controller->cancelRecording();
    EXPECT_EQ(transcriber->stops + transcriber->cancels, 0);

    controller->startRecording();
    controller->startRecording();
    EXPECT_EQ(transcriber->starts, 1);

    controller->stopRecording();
    controller->stopRecording(); // a double stop starts one recognition
    // Recognition is already under way, so neither a cancel nor a new start may reach the
    // transcriber or disturb the pending completion.
    controller->cancelRecording();
    controller->startRecording();
    transcriber->onCaptureFailed(); // a failure after the stop is ignored
    EXPECT_EQ(transcriber->stops, 1);
    EXPECT_EQ(transcriber->cancels, 0);
    EXPECT_EQ(transcriber->starts, 1);
    EXPECT_EQ(controller->status.value(), STTStatus::Transcribing);

    transcriber->pending(DictationStopOutcome::transcript("still delivered"));
    EXPECT_EQ(events.back(), "transcript:still delivered");
}

TEST_F(SpeechControllerTest, CancelAndCaptureFailureReturnToIdleWithoutAnOutcomeCallback)
{
    controller->startRecording();
    controller->cancelRecording();
    EXPECT_EQ(transcriber->cancels, 1);
    EXPECT_EQ(events, (std::vector<std::string> {"recording:on", "recording:off"}));

    events.clear();
    statuses.clear();
    controller->startRecording();
    // The failure shows only in the status, which passes through Failed; onDictationEngineFailure
    // is not called for a capture failure.
    transcriber->onCaptureFailed();
    EXPECT_EQ(events, (std::vector<std::string> {"recording:on", "recording:off"}));
    EXPECT_EQ(statuses, (std::vector {STTStatus::Recording, STTStatus::Failed, STTStatus::Idle}));
}

TEST_F(SpeechControllerTest, AnOutcomeAfterTheControllerIsGoneIsDropped)
{
    controller->startRecording();
    controller->stopRecording();
    // Copies, so both callbacks can still be called whatever happens to the fake's own members
    // when the controller goes.
    auto completion = transcriber->pending;
    auto failed = transcriber->onCaptureFailed;
    // Ends the observer before the status it watches is destroyed with the controller.
    statusWatch.reset();
    controller.reset();
    completion(DictationStopOutcome::transcript("late"));
    failed();
    EXPECT_EQ(events, (std::vector<std::string> {"recording:on", "recording:off"}));
}

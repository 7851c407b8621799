/*
 * Drives DictationFeature through its public calls and checks what it asks of the world around it.
 * The fixture supplies hooks that read plain flags or append to one log, so a test sets the flags,
 * calls the feature and compares the log, order included. Microphone grants, snapshots and
 * deliveries are held back as callbacks until the test runs them, which exposes the states in
 * between. Time passes only when a test advances the manual queue.
 */
#include "FerrickApp/dictation/DictationFeature.h"

#include "FerrickSTT/TranscriptionModelID.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <ostream>
#include <utility>

namespace ferrick::app {
namespace {

using Report = DictationFeature::DeliveryReport;

/// The world around the feature: a speech controller that reports its
/// recording changes back as the real one does, a permission prompt the test
/// answers, and a log of everything shown.
class DictationFeatureTest : public ::testing::Test
{
protected:
    // The hooks capture the fixture and use the feature pointer when called, which is why they can
    // be written before the feature exists.
    DictationFeatureTest()
    {
        DictationFeature::Hooks h;
        h.isRecording = [this] { return recording; };
        // The flag changes before the report, so the feature already gets the new answer from
        // isRecording while it handles recordingChanged. The stop and cancel hooks keep the same
        // order.
        h.startRecording = [this] {
            log.append(QStringLiteral("start"));
            recording = true;
            feature->recordingChanged(true);
        };
        h.stopRecording = [this] {
            log.append(QStringLiteral("stop"));
            recording = false;
            feature->recordingChanged(false);
        };
        h.cancelRecording = [this] {
            log.append(QStringLiteral("cancel"));
            recording = false;
            feature->recordingChanged(false);
        };
        h.shortcutToggles = [this] { return toggles; };
        h.isShortcutBeingRecorded = [this] { return recorderListens; };
        // Like the check itself: only the first press after it began is the test press.
        h.shortcutArrivalCheckTook = [this] { return std::exchange(arrivalCheckWaits, false); };
        // Counted apart from the log, so a test can require an empty log and still see that the
        // presses arrived.
        h.noteShortcutArrival = [this] { ++arrivals; };
        h.isTriggerEngaged = [this] { return chordHeld; };
        h.resetAutomaticTrigger = [this] { log.append(QStringLiteral("reset trigger")); };
        h.resolveModel = [this] { return model; };
        // Asking and granting are separate steps here: a test can change flags while the prompt is
        // open and then call grantMicrophone.
        h.requestMicrophone = [this](std::function<void()> onGranted) {
            log.append(QStringLiteral("ask microphone"));
            microphoneGrant = std::move(onGranted);
        };
        h.requestAccessibility = [this] { log.append(QStringLiteral("ask accessibility")); };
        // A cleared recording line is logged as "line -", which keeps it distinct from a line with
        // text.
        h.setRecordingLine = [this](std::optional<QString> line) {
            log.append(QStringLiteral("line ") + line.value_or(QStringLiteral("-")));
        };
        h.flash = [this](const QString &text, double seconds) {
            log.append(QStringLiteral("flash %1 (%2 s)").arg(text).arg(seconds));
        };
        h.showDictationTab = [this] { log.append(QStringLiteral("dictation tab")); };
        h.prepareSnapshot = [this](std::function<void()> ready) {
            log.append(QStringLiteral("snapshot"));
            snapshotsReady.push_back(std::move(ready));
        };
        // Upper case makes polishing visible: "first" must show up as "FIRST" in both the history
        // and the delivery entries.
        h.polish = [](const QString &text) { return text.toUpper(); };
        h.recordHistory = [this](const QString &text) { log.append(QStringLiteral("history ") + text); };
        h.deliver = [this](const QString &text, std::function<void(Report)> done) {
            log.append(QStringLiteral("deliver ") + text);
            deliveries.push_back(std::move(done));
        };
        feature = std::make_unique<DictationFeature>(queue, [this] { return clock.now(); }, std::move(h));
    }

    // The callback is taken out before it runs, so each grant needs a new request. A failed
    // assertion here leaves this helper, not the calling test.
    void grantMicrophone()
    {
        ASSERT_TRUE(microphoneGrant);
        std::exchange(microphoneGrant, nullptr)();
    }

    // Leaves a running recording with an empty log, so the tests that use it compare just what
    // happens afterwards.
    void startByToggle()
    {
        feature->toggleDictation();
        grantMicrophone();
        log.clear();
    }

    platform::ManualClock clock{1000};
    platform::ManualMainQueue queue{clock};
    bool recording = false;
    bool toggles = true;
    bool recorderListens = false;
    bool arrivalCheckWaits = false;
    bool chordHeld = false;
    int arrivals = 0;
    stt::ModelResolution model{stt::ModelResolution::Ready{stt::ResolvedTranscriptionModel::whisper(
        QStringLiteral("/models/ggml-tiny.bin"))}};
    std::function<void()> microphoneGrant;
    // Snapshot and delivery callbacks stay in the order they were requested; index 0 belongs to
    // the first transcript.
    std::vector<std::function<void()>> snapshotsReady;
    std::vector<std::function<void(Report)>> deliveries;
    QStringList log;
    // Declared last and so destroyed first, while the queue and the fields its hooks use still
    // exist.
    std::unique_ptr<DictationFeature> feature;
};

TEST_F(DictationFeatureTest, ToggleStartsAfterTheMicrophoneGrantAndStopsOnTheNextPress)
{
    feature->shortcutPressed();
    EXPECT_EQ(log, QStringList{QStringLiteral("ask microphone")});
    EXPECT_FALSE(recording);

    grantMicrophone();
    EXPECT_TRUE(recording);
    EXPECT_EQ(log.last(), QStringLiteral("line \u23FA Recording\u2026"));
    EXPECT_TRUE(feature->isTrackingRecordingLength());

    log.clear();
    feature->shortcutPressed();
    // The cleared line follows the stop because the stop hook reports the end of the recording
    // back to the feature.
    EXPECT_EQ(log, (QStringList{QStringLiteral("stop"), QStringLiteral("line -")}));
    EXPECT_FALSE(feature->isTrackingRecordingLength());
    EXPECT_EQ(arrivals, 2);
}

TEST_F(DictationFeatureTest, ARecordingThatEndsByItselfAfterItShowedAsStartedStopsShowing)
{
    // The microphone opens after the start has shown (and may then fail, or
    // hear nothing): the controller reports the end by itself.
    startByToggle();
    // Changed by hand rather than through the stop hook, so a "stop" entry in the log could come
    // only from the feature.
    recording = false;
    feature->recordingChanged(false);
    EXPECT_EQ(log, QStringList{QStringLiteral("line -")});
    EXPECT_FALSE(feature->isTrackingRecordingLength());

    // Nothing is shown any more: a later stop clears nothing twice.
    log.clear();
    feature->recordingChanged(false);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(DictationFeatureTest, TheShortcutAndTheHoldTriggersDoNothingWhileARecorderListensOrTheArrivalCheckTakesIt)
{
    // The first press is refused because the recorder listens, the second because the arrival
    // check takes it.
    recorderListens = true;
    feature->shortcutPressed();
    recorderListens = false;
    arrivalCheckWaits = true;
    feature->shortcutPressed();
    EXPECT_TRUE(log.isEmpty());
    // The test channel still sees both presses arrive.
    EXPECT_EQ(arrivals, 2);

    // The hold and automatic triggers skip such a press too.
    chordHeld = true;
    // The press above used up the check, so it is set again for the hold trigger. That call takes
    // it in turn, leaving the recorder as the reason the next one is refused.
    arrivalCheckWaits = true;
    feature->startDictationIfIdle();
    recorderListens = true;
    feature->startDictationIfIdle();
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(DictationFeatureTest, OutsideToggleModeTheTestPressIsLeftToTheTriggerThatAnswersIt)
{
    // The shortcut and the hold trigger both hear the press; the shortcut
    // must not use up the check, or the trigger would start a recording.
    toggles = false;
    chordHeld = true;
    arrivalCheckWaits = true;
    feature->shortcutPressed();
    feature->startDictationIfIdle();
    EXPECT_TRUE(log.isEmpty());
    // The cleared flag shows the check was taken; with the empty log it shows the trigger took it,
    // since a trigger without it would have asked for the microphone.
    EXPECT_FALSE(arrivalCheckWaits);
}

TEST_F(DictationFeatureTest, OutsideToggleModeTheShortcutNeitherStartsNorStops)
{
    toggles = false;
    feature->shortcutPressed();
    // Set directly, so the second press meets a running recording and tests the stopping half.
    recording = true;
    feature->shortcutPressed();
    EXPECT_TRUE(log.isEmpty());
}

// Pairs a model resolution with the complete log entry its notice must produce, duration included.
struct ModelCase {
    const char *name;
    stt::ModelResolution resolution;
    QString notice;
};

void PrintTo(const ModelCase &c, std::ostream *os)
{
    *os << c.name;
}

// The base fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class DictationFeatureModelTest : public DictationFeatureTest, public ::testing::WithParamInterface<ModelCase>
{
};

TEST_P(DictationFeatureModelTest, WithoutAUsableModelTheShortcutOnlyTellsAndOpensTheTab)
{
    model = GetParam().resolution;
    feature->shortcutPressed();
    feature->startDictationIfIdle();
    // Both ways of starting must give these two entries in this order, so the log holds four. A
    // microphone request among them would fail the comparison.
    const QStringList once{QStringLiteral("dictation tab"), GetParam().notice};
    EXPECT_EQ(log, once + once);
    EXPECT_FALSE(recording);
}

INSTANTIATE_TEST_SUITE_P(
    Resolutions, DictationFeatureModelTest,
    ::testing::Values(ModelCase{"NotChosen", stt::ModelResolution{stt::ModelResolution::NotChosen{}},
                                QStringLiteral("flash Pick a transcription model to dictate (4 s)")},
                      ModelCase{"Missing",
                                stt::ModelResolution{stt::ModelResolution::Missing{stt::WhisperModelID::Tiny}},
                                QStringLiteral("flash The %1 model is gone \u2014 download it again (5 s)")
                                    .arg(stt::TranscriptionModelID(stt::WhisperModelID::Tiny).displayName())}),
    [](const auto &info) { return std::string(info.param.name); });

// The trigger has to be looked at again when the grant arrives, not just when the microphone is
// requested. The second half holds the chord throughout to show that the same path does start a
// recording.
TEST_F(DictationFeatureTest, AHoldReleasedWhileTheMicrophonePromptWasUpStartsNothing)
{
    chordHeld = true;
    feature->startDictationIfIdle();
    chordHeld = false;
    grantMicrophone();
    EXPECT_FALSE(recording);

    chordHeld = true;
    feature->startDictationIfIdle();
    grantMicrophone();
    EXPECT_TRUE(recording);
    // Already recording: a second start asks nothing.
    log.clear();
    feature->startDictationIfIdle();
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(DictationFeatureTest, EscapeCancelsOnlyARunningRecordingAndSaysWhetherItActed)
{
    // The return value tells the caller whether Escape was used; with nothing recording it is
    // false and no hook may act.
    EXPECT_FALSE(feature->escapePressed());
    EXPECT_TRUE(log.isEmpty());

    startByToggle();
    EXPECT_TRUE(feature->escapePressed());
    // The trigger is reset before the cancel, and the line is cleared by the cancel hook's report.
    EXPECT_EQ(log, (QStringList{QStringLiteral("reset trigger"), QStringLiteral("cancel"), QStringLiteral("line -")}));
    EXPECT_FALSE(recording);
}

TEST_F(DictationFeatureTest, AnAutomaticTriggerResetThatStopsTheRecordingLeavesNothingToCancel)
{
    startByToggle();
    // The automatic trigger's reset calls its stop, which transcribes.
    feature->hooks().resetAutomaticTrigger = [this] { feature->triggerStop(); };
    // The reset ends the recording before the cancel step is reached, so the recording state must
    // be checked after the reset. A "cancel" entry would mean the stale state was used.
    feature->cancelDictationIfRecording();
    EXPECT_EQ(log, (QStringList{QStringLiteral("stop"), QStringLiteral("line -")}));
}

TEST_F(DictationFeatureTest, TheLengthWarningShowsOnceNearTheLimitAndTheRecordingStopsAtIt)
{
    startByToggle();
    // The times add up to 284.5, 285.2, 299.2 and 300.2 seconds: no warning yet, the warning with
    // 15 seconds left, no repeat of it, then the stop at 300.
    queue.advance(284.5);
    EXPECT_TRUE(log.isEmpty());
    queue.advance(0.7); // the tick at 285 s
    EXPECT_EQ(log, QStringList{QStringLiteral("flash Recording stops in 15s \u2014 the rest won't be transcribed (4 s)")});
    log.clear();
    queue.advance(14.0);
    EXPECT_TRUE(log.isEmpty());
    queue.advance(1.0);
    EXPECT_EQ(log, (QStringList{QStringLiteral("stop"), QStringLiteral("line -")}));
    EXPECT_FALSE(feature->isTrackingRecordingLength());
    // A length timer that outlived the recording would still be waiting in the queue.
    EXPECT_EQ(queue.pendingCount(), 0);
}

TEST_F(DictationFeatureTest, OverlappingTranscriptsAreHandedOffOneAfterTheOther)
{
    feature->transcriptReady(QStringLiteral("first"));
    feature->transcriptReady(QStringLiteral("second"));
    // One snapshot for two transcripts: the second is held until the first has gone through
    // snapshot, history and delivery.
    EXPECT_EQ(log, QStringList{QStringLiteral("snapshot")});

    snapshotsReady.at(0)();
    EXPECT_EQ(log, (QStringList{QStringLiteral("snapshot"), QStringLiteral("history FIRST"),
                                QStringLiteral("deliver FIRST")}));
    log.clear();
    // The second snapshot waits until the first delivery (and its restore) is over.
    deliveries.at(0)(Report{});
    EXPECT_EQ(log, QStringList{QStringLiteral("snapshot")});
    // This callback exists only because the first delivery reported its end; before that, at(1)
    // would throw.
    snapshotsReady.at(1)();
    deliveries.at(1)(Report{});
    EXPECT_EQ(feature->transcriptsHandled(), 2);
    EXPECT_FALSE(feature->handOffs().isBusy());
}

TEST_F(DictationFeatureTest, ATextLeftOnTheClipboardIsToldAndAccessibilityIsAskedOncePerRun)
{
    // The text is what gets flashed, and the true flag is what leads to the accessibility request.
    const Report noAccessibility{QStringLiteral("Copied \u2014 turn on Accessibility"), true};
    // Two complete hand-offs with the same result; back() picks the callbacks that the current
    // round has just added.
    for (int i = 0; i < 2; ++i) {
        feature->transcriptReady(QStringLiteral("text"));
        snapshotsReady.back()();
        deliveries.back()(noAccessibility);
    }
    EXPECT_EQ(log.count(QStringLiteral("flash Copied \u2014 turn on Accessibility (6 s)")), 2);
    EXPECT_EQ(log.count(QStringLiteral("ask accessibility")), 1);
    EXPECT_TRUE(feature->askedAccessibility());

    log.clear();
    feature->transcriptReady(QStringLiteral("pasted"));
    snapshotsReady.back()();
    // A default report carries nothing to tell, so a delivery that ends this way must not flash.
    deliveries.back()(Report{});
    EXPECT_FALSE(log.join(QLatin1Char('\n')).contains(QStringLiteral("flash")));
}

TEST_F(DictationFeatureTest, ControllerNoticesAfterARecording)
{
    feature->dictationEmpty();
    feature->dictationNoModel();
    feature->dictationEngineFailure();
    // Hooks can be replaced after construction: the first failure uses the built-in text, the
    // second the text this hook returns.
    feature->hooks().engineFailureNotice = [] { return QStringLiteral("kept as recording 1"); };
    feature->dictationEngineFailure();
    EXPECT_EQ(log, (QStringList{QStringLiteral("flash Didn't catch anything \u2014 try again (4 s)"),
                                QStringLiteral("dictation tab"), QStringLiteral("flash Choose a speech model (4 s)"),
                                QStringLiteral("flash Dictation failed (5 s)"),
                                QStringLiteral("flash kept as recording 1 (5 s)")}));
}

TEST_F(DictationFeatureTest, WithoutARecorderOrAMicrophoneRequestNothingStarts)
{
    feature->hooks().requestMicrophone = nullptr;
    feature->shortcutPressed();
    EXPECT_FALSE(recording);
    // A missing isRecording hook is how the feature knows it has no recorder; shortcut and Escape
    // must then return without acting.
    feature->hooks().isRecording = nullptr;
    EXPECT_FALSE(feature->hasRecorder());
    feature->shortcutPressed();
    EXPECT_FALSE(feature->escapePressed());
    EXPECT_FALSE(recording);
}

} // namespace
} // namespace ferrick::app

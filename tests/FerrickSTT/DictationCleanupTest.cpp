/*
 * Drives a cleanup run from input text to result with a scripted model and a scripted clock, so
 * that replies, timeouts and cancellation happen without real waiting. Each run passes through
 * checks that can skip it, then asks the model, then judges the reply; whatever goes wrong, the
 * text handed back is the input. The breaker is shared by the runs of one test, which is how
 * timeouts add up from run to run. The remaining tests cover the wiring to a local model service,
 * the loading of the prompt file and the state of the settings switch.
 */
#include "FerrickSTT/CleanupPrompt.h"
#include "FerrickSTT/CleanupSettingsPresentation.h"
#include "FerrickSTT/DictationCleanup.h"
#include "FerrickSTT/SystemCleanupModel.h"
#include "FakeLocalHttpClient.h"
#include "Platform/fake/CaptureLogSink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

using namespace ferrick::stt;

namespace {

QString u(const char *utf8) { return QString::fromUtf8(utf8); }

/// Answers as told: at once with a reply, or never (until the run has ended).
class FakeCleanupModel final : public TranscriptCleanupModel
{
public:
    CleanupAvailability available = CleanupAvailability::available();
    // While this is empty, clean() does not call back, so the run can end only through its
    // deadline or a cancellation.
    std::optional<CleanupModelReply> reply;
    std::function<void()> duringCall;
    std::atomic<int> availabilityReads{0};
    std::atomic<int> calls{0};
    std::atomic<int> cancels{0};

    CleanupAvailability availability() const override
    {
        // The interface declares this method const, so the counter is reached through a cast. The
        // tests create the model as a non-const object, which keeps the write well defined.
        ++const_cast<FakeCleanupModel *>(this)->availabilityReads;
        return available;
    }
    Cancel clean(const QString &, std::function<void(CleanupModelReply)> done) override
    {
        ++calls;
        // The hook runs inside the call and before the reply, which lets a test cancel a run while
        // its call is under way.
        if (duringCall)
            duringCall();
        // The reply arrives before clean() has returned its cancel function, so the caller must
        // cope with being answered before it holds that function.
        if (reply)
            done(*reply);
        // The function holds a bare pointer to this model, so the model must outlive it.
        return [this] { ++cancels; };
    }
};

/// A deadline that has passed as soon as it is set.
CleanupTimer expiredDeadline()
{
    // The clock stands still and the wait returns at once without looking at the interrupt, so a
    // run measures 0 ms.
    return {[] { return 100.0; }, [](double, CleanupInterrupt &) {}};
}

/// A deadline that never passes; the clock moves 0.25 s at each reading.
CleanupTimer distantDeadline()
{
    // The clock value is shared, so copies of the timer go on from the same reading. The first
    // reading gives 10.25 and the second 10.5, which a run reports as 250 ms. The wait ends only
    // when the interrupt is raised.
    auto clock = std::make_shared<double>(10.0);
    return {[clock] { return *clock += 0.25; }, [](double, CleanupInterrupt &interrupt) { interrupt.wait(); }};
}

class DictationCleanupTest : public ::testing::Test
{
protected:
    std::shared_ptr<FakeCleanupModel> model = std::make_shared<FakeCleanupModel>();
    std::shared_ptr<CleanupBreaker> breaker = std::make_shared<CleanupBreaker>();

    TranscriptCleanup cleanup(CleanupTimer timer = distantDeadline(), bool enabled = true)
    {
        // Each call builds new settings around the same model and breaker, so counts carry over
        // between the runs of a test.
        return {model, enabled, DictationCleanup::timeoutSeconds, breaker, std::move(timer)};
    }
    CleanupResult answer(const QString &input, const QString &reply)
    {
        model->reply = CleanupModelReply(reply);
        return DictationCleanup::run(input, cleanup());
    }
};

} // namespace

TEST_F(DictationCleanupTest, AnAcceptedReplyIsUnwrappedTrimmedAndTimed)
{
    // The two tags differ in case and a line break follows the closing one; all of it must go,
    // leaving only the sentence.
    const CleanupResult result = answer(u("send the report to anna"), u("<TRANSCRIPT>Send the report to Anna.</Transcript>\n"));
    EXPECT_EQ(result.text, u("Send the report to Anna."));
    EXPECT_EQ(result.label(), u("applied"));
    EXPECT_EQ(result.milliseconds, 250);
    EXPECT_EQ(result.logLine(), u("dictation cleanup: applied 250 ms"));
}

TEST_F(DictationCleanupTest, ARejectedReplyKeepsTheInput)
{
    // The trailing space matters: a rejected run hands back the input untouched, not a trimmed
    // copy.
    const CleanupResult result = answer(u("Send the report to Anna "), u("I cannot help with that request."));
    EXPECT_EQ(result.text, u("Send the report to Anna "));
    EXPECT_EQ(result.label(), u("rejected (words)"));
    EXPECT_EQ(answer(u("привет как дела"), u("privet kak dela")).label(), u("rejected (script)"));
}

TEST_F(DictationCleanupTest, SkipsWithoutAskingTheModel)
{
    const QString input = u(" \n ");
    EXPECT_EQ(DictationCleanup::run(u("text"), cleanup(distantDeadline(), false)).label(), u("skipped (off)"));
    // The switch is tested before the model is consulted in any way, so turning cleanup off costs
    // no availability check.
    EXPECT_EQ(model->availabilityReads, 0) << "a switched-off run does not read the availability";

    const CleanupResult empty = DictationCleanup::run(input, cleanup());
    EXPECT_EQ(empty.label(), u("skipped (empty)"));
    EXPECT_EQ(empty.text, input);

    // Characters as people see them: a family emoji of seven code points counts once.
    const QString family = u("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    // A reply is needed here because the distant deadline does not run out by itself; without one
    // the next run would not end.
    model->reply = CleanupModelReply(u("x"));
    // 699 letters and one emoji make 700 visible characters, which is still allowed. In UTF-16
    // units the same text has 699 + 11 = 710, so counting with QString::size() would wrongly skip
    // it. The check rules out only that label, since the reply "x" need not be accepted.
    EXPECT_NE(DictationCleanup::run(QString(699, u'a') + family, cleanup()).label(), u("skipped (too long)"));
    EXPECT_EQ(DictationCleanup::run(QString(701, u'a'), cleanup()).label(), u("skipped (too long)"));

    model->available = CleanupAvailability::unavailable(CleanupUnavailableReason::SystemTooOld);
    const CleanupResult unavailable = DictationCleanup::run(u("text"), cleanup(expiredDeadline()));
    EXPECT_EQ(unavailable.logLine(), u("dictation cleanup: skipped (unavailable: systemTooOld) 0 ms"));
    // Only the 700-character run reached the model; the off, empty, too long and unavailable runs
    // were skipped before the call.
    EXPECT_EQ(model->calls, 1);
}

TEST_F(DictationCleanupTest, ThreeTimeoutsInARowStopTheCleanupForGood)
{
    const QString input = u("some words here");
    // No reply is set, so each run calls the model once and then meets the expired deadline.
    for (int i = 0; i < 3; ++i) {
        const CleanupResult result = DictationCleanup::run(input, cleanup(expiredDeadline()));
        EXPECT_EQ(result.label(), u("timeout"));
        EXPECT_EQ(result.text, input);
    }
    EXPECT_EQ(breaker->timeoutsInARow(), 3);
    EXPECT_EQ(model->cancels, 3) << "a call the deadline beat is abandoned";
    // The model could answer now, but the breaker is open and the run is skipped before the call.
    // That is why the call count stays at three.
    model->reply = CleanupModelReply(input);
    EXPECT_EQ(DictationCleanup::run(input, cleanup()).label(), u("skipped (stalled: 3 timeouts in a row)"));
    EXPECT_EQ(model->calls, 3);

    // A success through another breaker does not reopen this one.
    TranscriptCleanup other = cleanup();
    other.breaker = std::make_shared<CleanupBreaker>();
    EXPECT_EQ(DictationCleanup::run(input, other).label(), u("applied"));
    EXPECT_TRUE(breaker->isOpen());
}

TEST_F(DictationCleanupTest, ACompletedCallResetsAClosedBreaker)
{
    const QString input = u("some words here");
    DictationCleanup::run(input, cleanup(expiredDeadline()));
    DictationCleanup::run(input, cleanup(expiredDeadline()));
    // A refusal is still an answer within the deadline, so it clears the two timeouts counted
    // above even though no text was gained.
    model->reply = CleanupModelReply(CleanupModelError{CleanupModelError::Kind::Refused, {}});
    EXPECT_EQ(DictationCleanup::run(input, cleanup()).label(), u("refused"));
    EXPECT_EQ(breaker->timeoutsInARow(), 0);
    model->reply = CleanupModelReply(CleanupModelError{CleanupModelError::Kind::Failed, {}});
    EXPECT_EQ(DictationCleanup::run(input, cleanup()).label(), u("failed"));
    // Removing the reply makes the model silent again, so the next two runs time out. Without the
    // reset in between the count would have reached four and the breaker would be open.
    model->reply.reset();
    DictationCleanup::run(input, cleanup(expiredDeadline()));
    DictationCleanup::run(input, cleanup(expiredDeadline()));
    EXPECT_EQ(breaker->timeoutsInARow(), 2);
    EXPECT_FALSE(breaker->isOpen());
}

TEST_F(DictationCleanupTest, CancellingEndsTheRunAsLate)
{
    const QString input = u("some words here");
    auto cancellation = std::make_shared<CleanupCancellation>();
    // The cancellation is what ends the wait here, as the distant deadline waits for an interrupt.
    // The run must report this as late, not as a timeout, so the breaker count stays at zero.
    model->duringCall = [&] { cancellation->cancel(); }; // the model never answers
    const CleanupResult during = DictationCleanup::run(input, cleanup(), cancellation);
    EXPECT_EQ(during.label(), u("skipped (late)"));
    EXPECT_EQ(during.text, input);
    EXPECT_EQ(breaker->timeoutsInARow(), 0);
    EXPECT_EQ(model->cancels, 1);

    model->duringCall = nullptr;
    model->reply = CleanupModelReply(input);
    // The same cancellation object is passed again after it was used. It stays cancelled, so the
    // run ends before the model is asked, although a reply is ready.
    EXPECT_EQ(DictationCleanup::run(input, cleanup(), cancellation).label(), u("skipped (late)"));
    EXPECT_EQ(model->calls, 1);
}

TEST_F(DictationCleanupTest, TidyReturnsTheTextToUseAndLogsTheOutcome)
{
    ferrick::platform::CaptureLogSink::Installed log;
    model->reply = CleanupModelReply(u("Send the report to Anna."));
    // tidy() turns the settings into a function from text to text. The caller sees only the text
    // to use, and the outcome goes to the log.
    EXPECT_EQ(DictationCleanup::tidy(cleanup())(u("send the report to anna")), u("Send the report to Anna."));
    EXPECT_TRUE(log->contains(ferrick::platform::LogLevel::Notice, u("dictation cleanup: applied 250 ms")));

    model->reply = CleanupModelReply(u("Something else entirely, I am afraid."));
    EXPECT_EQ(DictationCleanup::tidy(cleanup())(u("send the report to anna")), u("send the report to anna"));
    EXPECT_TRUE(log->contains(ferrick::platform::LogLevel::Notice, u("dictation cleanup: rejected")));
}

TEST(SystemCleanupModel, AsWiredAtLaunchARunWithoutAServiceSaysWhy)
{
    // The shipped instructions are found; no service answers at the address.
    ASSERT_TRUE(CleanupPrompt::text().has_value());
    auto client = std::make_shared<FakeLocalHttpClient>();
    // Status 0 with an error text plays the part of a refused connection, which must surface as a
    // model that is not ready.
    client->respond = [](const LocalHttpRequest &) { return LocalHttpAnswer{0, {}, u("connection refused")}; };
    const auto model = std::make_shared<SystemCleanupModel>(CleanupPrompt::text(),
                                                            LocalModelEndpoint::fromPreference(QString()), client);
    // The provider is called for each run and gives the settings to use. A missing setting
    // function, as further below, counts as switched off.
    const auto provider = DictationCleanup::followCleanupSetting([] { return true; }, model, CleanupBreaker::appSession());
    EXPECT_EQ(DictationCleanup::run(u("hello"), provider()).label(), u("skipped (unavailable: modelNotReady)"));
    const auto released = DictationCleanup::followCleanupSetting(nullptr, model, CleanupBreaker::appSession());
    EXPECT_EQ(DictationCleanup::run(u("hello"), released()).label(), u("skipped (off)"));
}

TEST(CleanupPrompt, ABlankOrMissingFileCountsAsMissing)
{
    QTemporaryDir folder;
    // The folder exists but holds no prompt file yet.
    EXPECT_EQ(CleanupPrompt::load(folder.path()), std::nullopt);
    QFile file(QDir(folder.path()).filePath(QStringLiteral("cleanup-prompt.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(" \n\n ");
    file.close();
    EXPECT_EQ(CleanupPrompt::load(folder.path()), std::nullopt);
    // Opening with WriteOnly alone truncates the file, so this text replaces the blanks instead of
    // following them.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\n Tidy it.\n");
    file.close();
    EXPECT_EQ(CleanupPrompt::load(folder.path()), u("Tidy it."));
}

TEST(CleanupSettingsPresentation, AnUnavailableModelShowsTheSwitchOffAndDisabled)
{
    // The stored setting is on, yet the switch must show off, because the model cannot be used.
    const auto notReady = CleanupSettingsPresentation::make(
        CleanupAvailability::unavailable(CleanupUnavailableReason::ModelNotReady), true);
    EXPECT_TRUE(notReady.isDisabled);
    EXPECT_FALSE(notReady.showsOn);
    EXPECT_TRUE(notReady.caption.endsWith(
        u(" Needs a local model service with a model loaded, such as llama-server or Ollama, answering at "
          "http://127.0.0.1:8080 or at the address on this computer set in ferrick.stt.cleanupEndpoint.")));

    const auto availableOff = CleanupSettingsPresentation::make(CleanupAvailability::available(), false);
    EXPECT_FALSE(availableOff.isDisabled);
    EXPECT_FALSE(availableOff.showsOn);
    // The unavailable caption is the ordinary caption plus a space and the reason, so both states
    // share their opening text.
    EXPECT_TRUE(notReady.caption.startsWith(availableOff.caption + u(" ")));
    EXPECT_TRUE(CleanupSettingsPresentation::make(CleanupAvailability::available(), true).showsOn);
}

/*
 * Drives a check session step by step, with timers and background work replaced by queues that the
 * test empties by hand. An edit goes through textDidChange, which schedules an action; running it
 * dispatches a job, whose work computes findings and whose completion hands them to the session
 * and its observers. checkNow skips the timer and dispatches directly. Holding a job back between
 * these steps lets the tests change the text, switch checking off or destroy the session while a
 * result is still on its way.
 */
#include "TextCheckTestSupport.h"

#include "FerrickTextCheck/OwnRules.h"
#include "FerrickTextCheck/TextCheckSession.h"
#include "FerrickTextCheck/TextCheckSettings.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

#include <deque>

using namespace ferrick::textcheck;

namespace {

/// Scheduled actions kept until the test runs them.
struct ManualScheduling final : TextCheckScheduling {
    // Shared between the queue and the handle given to the session, so a cancel reaches the entry
    // even after runDue has taken it out of the queue.
    struct Entry {
        double delay;
        std::function<void()> action;
        bool cancelled = false;
    };
    struct Work final : TextCheckScheduledWork {
        explicit Work(std::shared_ptr<Entry> entry)
            : entry(std::move(entry))
        {
        }
        // Only sets a flag and leaves the entry in the queue, so tests can count cancelled entries
        // too.
        void cancel() override { entry->cancelled = true; }
        std::shared_ptr<Entry> entry;
    };
    std::unique_ptr<TextCheckScheduledWork> schedule(double delay, std::function<void()> action) override
    {
        entries.push_back(std::make_shared<Entry>(Entry{delay, std::move(action)}));
        return std::make_unique<Work>(entries.back());
    }
    /// Runs every action not cancelled; how many ran.
    int runDue()
    {
        int ran = 0;
        // The queue is emptied before any action runs. An action that schedules again then adds to
        // the new queue and cannot disturb this loop.
        auto due = std::exchange(entries, {});
        for (const auto &entry : due)
            if (!entry->cancelled) {
                entry->action();
                ++ran;
            }
        return ran;
    }
    std::vector<std::shared_ptr<Entry>> entries;
};

/// Dispatched jobs kept until the test runs their work and their completion.
struct ManualDispatching final : TextCheckDispatching {
    // The two halves of a check. Work returns no value when the check was skipped, and completion
    // must accept that as well as real findings.
    struct Job {
        std::function<std::optional<TextFindings>()> work;
        std::function<void(std::optional<TextFindings>)> completion;
    };
    void dispatch(std::function<std::optional<TextFindings>()> work,
                  std::function<void(std::optional<TextFindings>)> completion) override
    {
        jobs.push_back({std::move(work), std::move(completion)});
    }
    // Needs at least one queued job. The job leaves the queue before it runs, so a completion may
    // dispatch another, and jobs run oldest first.
    void runNext()
    {
        Job job = std::move(jobs.front());
        jobs.pop_front();
        job.completion(job.work());
    }
    std::deque<Job> jobs;
};

/// Says every Latin run is English; counts its calls.
struct EnglishDetector final : LanguageDetecting {
    std::optional<TextCheckLanguage> detectLanguage(const QString &, const std::vector<TextCheckLanguage> &) const override
    {
        ++calls;
        return TextCheckLanguage::en;
    }
    // Mutable because detection is const. It shows when detection happened as well as how often.
    mutable int calls = 0;
};

/// A source that reports each word of a text as misspelled.
struct EveryWordSource final : TextCheckSource {
    // Reports all words in any language, which makes the number of findings predictable: one per
    // word, plus whatever RuleSource adds for Russian.
    QString name() const override { return QStringLiteral("words"); }
    std::vector<TextFinding> findings(const QString &text, TextCheckLanguage) const override
    {
        std::vector<TextFinding> found;
        for (const Token &token : Tokenizer::words(text))
            found.push_back(finding(token.span.location, token.span.length, FindingClass::spelling, std::nullopt,
                                    name(), token.text));
        return found;
    }
};

// Builds a session with checking on, two sources and a pause of 0.6, and counts its notifications.
// Tests reach the queues through raw pointers to objects the session owns.
struct SessionFixture : testing::Test {
    SessionFixture()
    {
        settings.setEnabled(true);
        auto scheduling = std::make_unique<ManualScheduling>();
        auto dispatching = std::make_unique<ManualDispatching>();
        // Taken before the unique_ptrs are moved into the session. These pointers must not be used
        // once the session has been destroyed.
        scheduler = scheduling.get();
        dispatcher = dispatching.get();
        session = std::make_unique<TextCheckSession>(
            TextChecker({std::make_shared<EveryWordSource>(), std::make_shared<RuleSource>()}), settings, detector,
            std::move(scheduling), std::move(dispatching), 0.6);
        subscription = session->observe([this] { ++notifications; });
    }
    QStringList shown() const { return describe(session->findings()); }

    // Members are built in this order and destroyed in reverse: the store must exist before the
    // settings that use it, and the subscription and session go before both.
    ferrick::platform::MemoryDefaultsStore defaults;
    TextCheckSettings settings{defaults};
    std::shared_ptr<EnglishDetector> detector = std::make_shared<EnglishDetector>();
    ManualScheduling *scheduler = nullptr;
    ManualDispatching *dispatcher = nullptr;
    std::unique_ptr<TextCheckSession> session;
    ferrick::core::Subscription subscription;
    int notifications = 0;
};

TEST_F(SessionFixture, ChecksOnceAfterThePauseWithTheLastText)
{
    session->textDidChange(QStringLiteral("a"));
    session->textDidChange(QStringLiteral("ab"));
    session->textDidChange(QStringLiteral("ab cd"));
    // All three edits stay in the queue, but each new one cancels the one before it. That is why
    // three entries are counted and only one action runs below.
    ASSERT_EQ(scheduler->entries.size(), 3u);
    EXPECT_EQ(scheduler->entries.back()->delay, 0.6);
    EXPECT_EQ(scheduler->runDue(), 1);
    ASSERT_EQ(dispatcher->jobs.size(), 1u);
    EXPECT_TRUE(session->findings().empty()) << "old findings stay until the result";
    dispatcher->runNext();
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("spelling@0+2|ab"), QStringLiteral("spelling@3+2|cd")}));
    EXPECT_EQ(notifications, 1);
}

TEST_F(SessionFixture, AResultForAnOlderTextIsDropped)
{
    // Both calls dispatch at once, so two jobs wait, and the first already belongs to an outdated
    // text.
    session->checkNow(QStringLiteral("old"));
    session->checkNow(QStringLiteral("new text"));
    ASSERT_EQ(dispatcher->jobs.size(), 2u);
    // The older job was still queued when the newer text was asked for: skipped.
    bool skipped = false;
    {
        // Does by hand what runNext does, in order to look at the value between work and
        // completion. An outdated job must return no value, and passing that on must leave the
        // findings empty.
        auto job = std::move(dispatcher->jobs.front());
        dispatcher->jobs.pop_front();
        const std::optional<TextFindings> result = job.work();
        skipped = !result.has_value();
        job.completion(result);
    }
    EXPECT_TRUE(skipped);
    EXPECT_TRUE(session->findings().empty());
    dispatcher->runNext();
    EXPECT_EQ(shown().size(), 2);
}

TEST_F(SessionFixture, ABlankTextOrCheckingOffForgetsTheCheckInFlight)
{
    session->checkNow(QStringLiteral("speling"));
    // Whitespace alone counts as blank. The job for "speling" is still queued, so the session has
    // to drop the requested text for that job's result to be ignored.
    session->textDidChange(QStringLiteral(" \n "));
    EXPECT_TRUE(scheduler->entries.empty()) << "nothing scheduled for a blank text";
    EXPECT_EQ(session->latestRequestedText(), std::nullopt);
    dispatcher->runNext();
    EXPECT_TRUE(session->findings().empty()) << "the earlier check does not put its underlines back";

    session->checkNow(QStringLiteral("speling"));
    dispatcher->runNext();
    // One finding is put in place first, so the empty list after checking is turned off shows a
    // real clearing.
    EXPECT_EQ(shown().size(), 1);
    session->checkNow(QStringLiteral("speling again"));
    settings.setEnabled(false);
    // The text is the one already being checked; with checking off, the call must still clear the
    // findings and disown the job in flight.
    session->textDidChange(QStringLiteral("speling again"));
    EXPECT_TRUE(session->findings().empty());
    dispatcher->runNext();
    EXPECT_TRUE(session->findings().empty());
}

TEST_F(SessionFixture, CheckNowWithCheckingOffEmptiesAndForgets)
{
    session->checkNow(QStringLiteral("speling"));
    dispatcher->runNext();
    settings.setEnabled(false);
    session->checkNow(QStringLiteral("speling"));
    EXPECT_TRUE(session->findings().empty());
    EXPECT_EQ(session->latestRequestedText(), std::nullopt);
    // The first job has already run, so an empty queue shows that the second checkNow dispatched
    // nothing.
    EXPECT_TRUE(dispatcher->jobs.empty());
}

TEST_F(SessionFixture, TextsWithoutCandidatesOrLettersAreNotChecked)
{
    // Digits and punctuation hold no letters, so no work is dispatched at all. The second half has
    // letters, but no candidate language is left by the enabled ones, with the same outcome.
    session->checkNow(QStringLiteral("12 34!"));
    EXPECT_TRUE(dispatcher->jobs.empty());
    settings.setEnabledLanguages({TextCheckLanguage::fr, TextCheckLanguage::pt});
    session->checkNow(QStringLiteral("bonjour"));
    EXPECT_TRUE(dispatcher->jobs.empty());
}

TEST_F(SessionFixture, EachSegmentIsCheckedAsATextOfItsOwn)
{
    // The sentence-case rule sees the start of the Russian segment.
    session->checkNow(QStringLiteral("ok привет"));
    dispatcher->runNext();
    // "привет" opens its own segment, so it counts as a sentence start although it is the second
    // word of the full text. Positions are moved back to the full text: 0 in the segment becomes
    // 3.
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("spelling@0+2|ok"), QStringLiteral("spelling@3+6|привет"),
                                    QStringLiteral("sentenceCaseStart@3+6→Привет|привет")}));
}

TEST_F(SessionFixture, LanguagesAreDetectedInTheDispatchedWorkNotOnTheCallingThread)
{
    // The detector reads the spell checker, which a running check may hold.
    session->checkNow(QStringLiteral("ok привет"));
    // Zero calls after checkNow proves that nothing was detected on the caller's side. One call
    // after the job matches the single Latin run "ok"; the Russian run needs none.
    EXPECT_EQ(detector->calls, 0);
    dispatcher->runNext();
    EXPECT_EQ(detector->calls, 1);
    EXPECT_EQ(shown().size(), 3);
}

TEST_F(SessionFixture, AnEqualResultNotifiesNobody)
{
    session->checkNow(QStringLiteral("word"));
    dispatcher->runNext();
    session->checkNow(QStringLiteral("word"));
    dispatcher->runNext();
    // The first result changes the findings from empty to one and notifies. The second equals what
    // is already shown, so the count stays at 1.
    EXPECT_EQ(notifications, 1);
}

TEST_F(SessionFixture, AReleasedSessionIgnoresItsResultsAndScheduledChecks)
{
    // Leaves both kinds of pending work behind: a dispatched job and a scheduled action.
    session->checkNow(QStringLiteral("word"));
    session->textDidChange(QStringLiteral("other"));
    // The job and the entries are taken out before the reset, because the queues belong to the
    // session and cannot be reached afterwards.
    auto job = std::move(dispatcher->jobs.front());
    auto entries = scheduler->entries;
    session.reset();
    EXPECT_FALSE(job.work().has_value()) << "a queued job of a released session is skipped";
    // A real finding is passed although the work was skipped, to cover a result that arrives after
    // the session has gone. The completion must not touch the destroyed session.
    job.completion(TextFindings{finding(0, 4)});
    // Actions that the session did not cancel are run as a late timer would run them. There is
    // nothing to compare here; the calls only have to return without harm.
    for (const auto &entry : entries)
        if (!entry->cancelled)
            entry->action();
}

} // namespace

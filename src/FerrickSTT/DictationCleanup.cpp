/*
 * Sends a transcript to a language model and hands back either the tidied text or the input
 * unchanged. The run makes its checks first, then starts a deadline thread and the model call, and
 * keeps whichever of reply, deadline or cancellation comes first. A reply is stripped of its tags
 * and must pass CleanupGuard before it replaces the input. The breaker is told of time-outs and
 * replies, and a caller that shares one between runs carries its state over.
 */
#include "FerrickSTT/DictationCleanup.h"

#include "FerrickSTT/DictationWordScan.h"
#include "Platform/Logger.h"

#include <QRegularExpression>

#include <cmath>
#include <optional>
#include <thread>

namespace ferrick::stt {

/// The first of the model's reply, the deadline and the caller's cancellation.
class CleanupRace
{
public:
    struct Deadline {};
    struct Cancelled {};
    using Event = std::variant<CleanupModelReply, Deadline, Cancelled>;

    // Can be called from different threads, so the first event is stored under the lock and later
    // ones are dropped. A reply that arrives after the deadline changes nothing.
    void finish(Event event)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_event)
                return;
            m_event = std::move(event);
        }
        // Reached by the winning call alone, with the lock released so the woken waiter can take
        // it. The interrupt cuts the deadline's sleep short when a reply or a cancellation came
        // first.
        m_condition.notify_all();
        m_interrupt.interrupt();
    }

    Event wait()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers an event stored before the wait began, as well as spurious
        // wake-ups.
        m_condition.wait(lock, [this] { return m_event.has_value(); });
        return *m_event;
    }

    CleanupInterrupt &interrupt() { return m_interrupt; }

    static bool watch(CleanupCancellation &cancellation, std::function<void()> handler)
    {
        return cancellation.setHandler(std::move(handler));
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    // Set at most once, and guarded by m_mutex.
    std::optional<Event> m_event;
    CleanupInterrupt m_interrupt;
};

namespace DictationCleanup {

namespace {

// Rounds down to whole milliseconds, so 1.2345 s gives 1234, and counts a clock that went
// backwards as 0.
qint64 elapsedMilliseconds(double start, double end)
{
    const double seconds = std::max(0.0, end - start);
    return qint64(std::floor(seconds * 1000.0));
}

CleanupRace::Event race(const QString &text, const TranscriptCleanup &cleanup,
                        const std::shared_ptr<CleanupCancellation> &cancellation)
{
    const auto state = std::make_shared<CleanupRace>();
    // The callbacks hold the race weakly, so one that fires after this function has returned finds
    // nothing to lock and does nothing.
    const std::weak_ptr<CleanupRace> weak = state;
    // A false result counts as already cancelled, and neither the thread nor the model is started.
    if (cancellation && !CleanupRace::watch(*cancellation, [weak] {
            if (auto race = weak.lock())
                race->finish(CleanupRace::Cancelled{});
        }))
        return CleanupRace::Cancelled{};

    // The deadline sleeps on its own thread; the race's end interrupts it, and
    // it is joined before the run returns.
    std::thread deadline([state, timer = cleanup.timer, seconds = cleanup.timeoutSeconds] {
        timer.sleep(seconds, state->interrupt());
        // Also runs after an interrupted sleep, but by then the race is decided and this event is
        // dropped.
        state->finish(CleanupRace::Deadline{});
    });
    TranscriptCleanupModel::Cancel abandon;
    try {
        abandon = cleanup.model->clean(text, [weak](CleanupModelReply reply) {
            if (auto race = weak.lock())
                race->finish(std::move(reply));
        });
    } catch (const std::exception &error) {
        // Turned into a reply so that the wait need not last until the deadline; abandon stays
        // empty in this case.
        state->finish(CleanupModelReply(CleanupModelError{CleanupModelError::Kind::Failed,
                                                          QString::fromUtf8(error.what())}));
    }
    const CleanupRace::Event first = state->wait();
    // A model call that lost the race is stopped, so it does not keep the
    // model busy for the next run.
    if (abandon && !std::holds_alternative<CleanupModelReply>(first))
        abandon();
    // Must follow the wait, since the stored event is what interrupts the sleep. Destroying the
    // thread object unjoined would end the program.
    deadline.join();
    // Takes the handler off, because the cancellation object can outlive this race.
    if (cancellation)
        CleanupRace::watch(*cancellation, nullptr);
    return first;
}

QString unwrapped(QString reply)
{
    static const QRegularExpression tags(QStringLiteral("</?transcript>"), QRegularExpression::CaseInsensitiveOption);
    reply.remove(tags);
    return reply.trimmed();
}

} // namespace

CleanupResult run(const QString &text, const TranscriptCleanup &cleanup,
                  const std::shared_ptr<CleanupCancellation> &cancellation)
{
    const double start = cleanup.timer.now();
    // The exits build their result here. The input text is the default, so only an accepted reply
    // has to ask for another one.
    const auto finish = [&](CleanupOutcome outcome, QString resultText = QString(), bool useInput = true) {
        return CleanupResult{useInput ? text : std::move(resultText), outcome,
                             elapsedMilliseconds(start, cleanup.timer.now())};
    };
    const auto skipped = [&](CleanupSkipReason::Kind kind) {
        return finish(CleanupOutcome::skipped({kind}));
    };

    if (!cleanup.isEnabled || !cleanup.model)
        return skipped(CleanupSkipReason::Kind::SwitchedOff);
    const CleanupAvailability availability = cleanup.model->availability();
    if (!availability.isAvailable())
        return finish(CleanupOutcome::skipped(
            {CleanupSkipReason::Kind::Unavailable, *availability.unavailableReason}));
    if (text.trimmed().isEmpty())
        return skipped(CleanupSkipReason::Kind::Empty);
    // Counted in graphemes, so a letter with a combining mark counts once; a text of exactly 700
    // still goes to the model.
    if (DictationWordScan::graphemes(text).size() > maxInputCharacters)
        return skipped(CleanupSkipReason::Kind::TooLong);
    // Without a shared breaker a fresh one serves this run alone, and its time-out does not affect
    // later runs.
    const std::shared_ptr<CleanupBreaker> breaker = cleanup.breaker ? cleanup.breaker : std::make_shared<CleanupBreaker>();
    if (breaker->isOpen())
        return skipped(CleanupSkipReason::Kind::Stalled);
    if (cancellation && cancellation->isCancelled())
        return skipped(CleanupSkipReason::Kind::Late);

    const CleanupRace::Event first = race(text, cleanup, cancellation);
    if (std::holds_alternative<CleanupRace::Cancelled>(first))
        return skipped(CleanupSkipReason::Kind::Late);
    if (std::holds_alternative<CleanupRace::Deadline>(first)) {
        breaker->recordTimeout();
        return finish(CleanupOutcome::of(CleanupOutcome::Kind::TimedOut));
    }
    // Any reply counts as a completion, even an error or a refusal, while a cancelled run records
    // nothing.
    breaker->recordCompletion();
    const auto &reply = std::get<CleanupModelReply>(first);
    if (const auto *error = std::get_if<CleanupModelError>(&reply)) {
        return finish(CleanupOutcome::of(error->kind == CleanupModelError::Kind::Refused
                                             ? CleanupOutcome::Kind::Refused
                                             : CleanupOutcome::Kind::Failed));
    }
    const QString cleaned = unwrapped(std::get<QString>(reply));
    const GuardVerdict verdict = CleanupGuard::verdict(text, cleaned);
    if (verdict != GuardVerdict::Accepted)
        return finish(CleanupOutcome::rejected(verdict));
    return finish(CleanupOutcome::of(CleanupOutcome::Kind::Applied), cleaned, false);
}

// Passes no cancellation, so once the model is asked, only its reply or the deadline ends the
// wait.
std::function<QString(const QString &)> tidy(TranscriptCleanup cleanup)
{
    return [cleanup = std::move(cleanup)](const QString &text) {
        static const platform::Logger log(QStringLiteral("app.ferrick.stt"), QStringLiteral("cleanup"));
        CleanupResult result = run(text, cleanup);
        log.notice(result.logLine());
        return std::move(result.text);
    };
}

CleanupProvider followCleanupSetting(std::function<bool()> cleanupEnabled,
                                     std::shared_ptr<TranscriptCleanupModel> model,
                                     std::shared_ptr<CleanupBreaker> breaker)
{
    // The configurations handed out share one model and one breaker, so time-outs of separate runs
    // add to the same breaker. An empty cleanupEnabled reads as off.
    return [cleanupEnabled = std::move(cleanupEnabled), model = std::move(model), breaker = std::move(breaker)] {
        return TranscriptCleanup{model, cleanupEnabled && cleanupEnabled(), timeoutSeconds, breaker,
                                 CleanupTimer::real()};
    };
}

std::function<DictationTidy()> tidyProvider(CleanupProvider provider)
{
    // Each tidy keeps the configuration it was made with; a changed setting shows in the next one
    // asked for.
    return [provider = std::move(provider)] { return provider ? tidy(provider()) : DictationTidy(); };
}

} // namespace DictationCleanup

} // namespace ferrick::stt

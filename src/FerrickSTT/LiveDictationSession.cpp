/*
 * Recognises and tidies a dictation piece by piece while audio still arrives. Audio passes from
 * append through close and pump to the recogniser; recognized stores each answer and may start a
 * background tidy, whose result is posted back to the main queue. Each of these answers, finish
 * and the budget timer call checkFinish, which lets complete run once everything needed is there.
 * Asynchronous callbacks hold the session weakly and name pieces by index, because m_pieces can
 * grow and move its elements meanwhile.
 */
#include "FerrickSTT/LiveDictationSession.h"

#include "FerrickSTT/AudioSilenceGate.h"
#include "FerrickSTT/CleanupBreaker.h"
#include "FerrickSTT/CleanupSummary.h"
#include "FerrickSTT/DictationCleanup.h"
#include "FerrickSTT/ParakeetSlicing.h"
#include "Platform/Logger.h"
#include "Platform/MainQueue.h"

#include <QStringList>

namespace ferrick::stt {

namespace {
platform::Logger liveLog()
{
    return platform::Logger("app.ferrick.stt", "live");
}

// Keeps the given text unchanged and reports zero milliseconds.
CleanupResult skippedWith(const QString &text, CleanupSkipReason::Kind reason)
{
    return CleanupResult{text, CleanupOutcome::skipped({reason}), 0};
}

/// One piece's clean-up. A shared breaker that is already open skips it
/// without asking anything; otherwise the run counts its time-out in the
/// dictation's own breaker. Blocks.
CleanupResult tidyOnePiece(const QString &text, TranscriptCleanup configuration,
                           std::shared_ptr<CleanupBreaker> dictationBreaker,
                           const std::shared_ptr<CleanupCancellation> &cancellation)
{
    // The shared breaker must be looked at before the next statement replaces it with the
    // dictation's own; afterwards the configuration no longer refers to it.
    if (configuration.isEnabled && configuration.breaker && configuration.breaker->isOpen())
        return skippedWith(text, CleanupSkipReason::Kind::Stalled);
    configuration.breaker = std::move(dictationBreaker);
    return DictationCleanup::run(text, configuration, cancellation);
}
} // namespace

std::shared_ptr<LiveDictationSession> LiveDictationSession::create(std::shared_ptr<PieceRecognizing> recognizer,
                                                                   CleanupSource cleanup,
                                                                   LiveSlicing::Parameters parameters,
                                                                   std::optional<double> tidyBudget, Timer timer,
                                                                   platform::MainQueue &mainQueue,
                                                                   Background background)
{
    // The constructor is private, which rules out make_shared. The session must be owned by a
    // shared_ptr, since weak_from_this gives an empty pointer otherwise and every callback would
    // return without effect.
    return std::shared_ptr<LiveDictationSession>(new LiveDictationSession(std::move(recognizer), std::move(cleanup),
                                                                          parameters, tidyBudget, std::move(timer),
                                                                          mainQueue, std::move(background)));
}

LiveDictationSession::LiveDictationSession(std::shared_ptr<PieceRecognizing> recognizer,
                                           CleanupSource cleanup, LiveSlicing::Parameters parameters,
                                           std::optional<double> tidyBudget, Timer timer,
                                           platform::MainQueue &mainQueue, Background background)
    : m_recognizer(std::move(recognizer))
    , m_cleanup(std::move(cleanup))
    , m_parameters(parameters)
    , m_tidyBudget(tidyBudget)
    , m_timer(std::move(timer))
    , m_mainQueue(mainQueue)
    , m_background(std::move(background))
{
}

// Pending callbacks hold the session weakly and would do nothing, but the timer and running tidies
// are ended here so they do not go on for a result nobody takes.
LiveDictationSession::~LiveDictationSession()
{
    if (m_budgetTask)
        m_mainQueue.cancel(m_budgetTask);
    cancelTidies();
}

void LiveDictationSession::append(const std::vector<float> &frames)
{
    if (m_finished || m_cancelled || frames.empty())
        return;
    m_frames.insert(m_frames.end(), frames.begin(), frames.end());
    for (;;) {
        // One call can close several pieces. With m_openStart at 0 and a cut at 16000, frames 0 to
        // 15999 become a piece and the search resumes at 16000. A cut that does not move forward
        // ends the loop, which would otherwise never finish.
        const auto cut = LiveSlicing::cut(m_frames, m_openStart, m_parameters);
        if (!cut || *cut <= m_openStart)
            break;
        close(m_openStart, *cut);
        m_openStart = *cut;
    }
}

void LiveDictationSession::close(std::int64_t from, std::int64_t to)
{
    Piece piece;
    // The piece gets a copy; m_frames keeps the whole recording, so cut positions remain absolute
    // indexes into it.
    piece.frames.assign(m_frames.begin() + from, m_frames.begin() + to);
    m_pieces.push_back(std::move(piece));
    pump();
}

// Hands the next piece to the engine once the one before it has answered, so
// pieces are recognised strictly in order and one at a time. Silent pieces
// never reach the engine.
void LiveDictationSession::pump()
{
    while (!m_inEngine && !m_cancelled && m_nextToRecognize < m_pieces.size()) {
        // The index advances before anything is called, so a nested pump cannot take the same
        // piece again.
        const std::size_t index = m_nextToRecognize++;
        Piece &piece = m_pieces[index];
        if (piece.frames.empty() || AudioSilenceGate::isSilent(piece.frames)) {
            recognized(index, PieceRecognition::silence());
            continue;
        }
        m_inEngine = true;
        m_recognizer->recognize(piece.frames,
                                [weak = weak_from_this(), index](PieceRecognition result) {
                                    auto self = weak.lock();
                                    if (!self)
                                        return;
                                    // Cleared before pump runs, which would otherwise see a busy
                                    // engine and leave the remaining pieces waiting.
                                    self->m_inEngine = false;
                                    self->recognized(index, std::move(result));
                                    self->pump();
                                });
    }
}

void LiveDictationSession::recognized(std::size_t index, PieceRecognition result)
{
    if (m_cancelled || index >= m_pieces.size())
        return;
    Piece &piece = m_pieces[index];
    piece.recognition = result;
    const auto text = result.textValue();
    const std::optional<TranscriptCleanup> configuration =
        text && m_cleanup ? m_cleanup() : std::optional<TranscriptCleanup>();
    // Without text or a configuration there is nothing to tidy, so the piece counts as done and
    // tidied stays empty.
    if (!configuration) {
        piece.tidyDone = true;
        checkFinish();
        return;
    }
    piece.tidyCancellation = std::make_shared<CleanupCancellation>();
    // The job shares ownership of the breaker and the cancellation, so both outlast the session if
    // need be. The main queue is captured by reference and must outlive every job.
    m_background([weak = weak_from_this(), index, configuration = *configuration, text = *text,
                  breaker = m_dictationBreaker, cancellation = piece.tidyCancellation, &queue = m_mainQueue] {
        CleanupResult tidied = tidyOnePiece(text, configuration, breaker, cancellation);
        queue.post([weak, index, tidied = std::move(tidied)] {
            auto self = weak.lock();
            if (!self || self->m_cancelled || index >= self->m_pieces.size())
                return;
            Piece &piece = self->m_pieces[index];
            // complete has already settled this piece with its recognised text.
            if (piece.late)
                return;
            piece.tidied = tidied;
            piece.tidyDone = true;
            self->checkFinish();
        });
    });
}

void LiveDictationSession::finish(const std::vector<float> &tail, std::function<void(DictationStopOutcome)> done)
{
    if (m_cancelled || m_finished) {
        done(DictationStopOutcome::silence());
        return;
    }
    m_finishStarted = m_timer.now ? m_timer.now() : 0;
    m_done = std::move(done);
    m_frames.insert(m_frames.end(), tail.begin(), tail.end());
    // With m_openStart at 16000 and 20000 frames after the tail is added, the last piece is 16000
    // to 19999. If nothing is left over, no piece is added.
    if (m_openStart < std::int64_t(m_frames.size())) {
        const auto from = m_openStart;
        m_openStart = std::int64_t(m_frames.size());
        close(from, m_openStart);
    }
    // Set after close, which can settle a silent piece at once: checkFinish ignores that call, and
    // the budget timer is in place before completion is considered.
    m_finished = true;
    if (m_tidyBudget) {
        // A negative budget counts as zero. The timer's answer still comes through the queue.
        m_budgetTask = m_mainQueue.postAfter(std::max(0.0, *m_tidyBudget), [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->m_budgetTask = 0;
                self->m_budgetOver = true;
                self->checkFinish();
            }
        });
    }
    // Needed when every piece has already been settled, or there are none, since no later answer
    // would then trigger completion.
    checkFinish();
}

void LiveDictationSession::checkFinish()
{
    if (!m_finished || !m_done || m_cancelled)
        return;
    bool allRecognized = true;
    bool anyFailed = false;
    for (const Piece &piece : m_pieces) {
        if (!piece.recognition)
            allRecognized = false;
        else if (piece.recognition->isFailure())
            anyFailed = true;
    }
    // The budget does not shorten this wait: every piece needs a recognition, even after another
    // has failed. complete relies on it when it dereferences them.
    if (!allRecognized)
        return;
    // After a failure the tidied texts are not used, so unfinished tidies are not waited for.
    if (!anyFailed) {
        for (const Piece &piece : m_pieces)
            if (!piece.tidyDone && !m_budgetOver)
                return;
    }
    complete();
}

void LiveDictationSession::complete()
{
    if (m_budgetTask) {
        m_mainQueue.cancel(m_budgetTask);
        m_budgetTask = 0;
    }
    // Emptying m_done first makes any later checkFinish return early, so the outcome is delivered
    // once.
    auto done = std::exchange(m_done, {});
    liveLog().notice(QStringLiteral("live dictation: %1 pieces").arg(m_pieces.size()));
    for (const Piece &piece : m_pieces) {
        if (piece.recognition->isFailure()) {
            // The whole recording is read again; tidies still running would
            // only hold up the worker queue the fallback runs on.
            cancelTidies();
            done(DictationStopOutcome::engineFailure());
            return;
        }
    }
    QStringList raw;
    std::vector<std::optional<CleanupResult>> results;
    for (Piece &piece : m_pieces) {
        const auto text = piece.recognition->textValue();
        if (!text)
            continue;
        raw.push_back(*text);
        if (piece.tidyDone) {
            // results gets one entry for each entry in raw, an empty one where no clean-up was
            // configured, so both share the same index below.
            results.push_back(piece.tidied);
            continue;
        }
        // Outside the budget: the recognised text stays, the tidy is ended and
        // an answer it still gives is ignored.
        piece.late = true;
        if (piece.tidyCancellation)
            piece.tidyCancellation->cancel();
        results.push_back(skippedWith(*text, CleanupSkipReason::Kind::Late));
    }

    const std::optional<TranscriptCleanup> current = m_cleanup ? m_cleanup() : std::optional<TranscriptCleanup>();
    std::vector<CleanupResult> ran;
    for (const auto &result : results)
        if (result)
            ran.push_back(*result);
    // Late pieces are in ran as skipped results, so the shared breaker's summary covers them too.
    if (current && current->breaker)
        CleanupSummary::tellTheBreaker(ran, *current->breaker);
    // Switched off before the finish: the clean-ups that ran are discarded.
    const bool applies = current && current->isEnabled;
    QStringList finals;
    // With raw texts "a" and "b" and a result "B" for the second alone, the finals are "a" and
    // "B"; if clean-up no longer applies, they are "a" and "b".
    for (int i = 0; i < raw.size(); ++i)
        finals.push_back(applies && results[std::size_t(i)] ? results[std::size_t(i)]->text : raw[i]);

    std::optional<CleanupResult> summary = CleanupSummary::dictation(ran);
    if (summary && !applies)
        summary = skippedWith(QString(), CleanupSkipReason::Kind::SwitchedOff);
    if (summary)
        liveLog().notice(summary->logLine());

    // Stored before done is called, so the callback can already read the report.
    m_finishReport = Report{int(m_pieces.size()),
                            summary ? std::optional<QString>(summary->label()) : std::nullopt,
                            summary ? std::optional<qint64>(summary->milliseconds) : std::nullopt,
                            ParakeetSlicing::joined(raw).value_or(QString())};
    const auto joined = ParakeetSlicing::joined(finals);
    done(joined ? DictationStopOutcome::transcript(*joined) : DictationStopOutcome::silence());
}

void LiveDictationSession::cancelTidies()
{
    for (const Piece &piece : m_pieces)
        if (piece.tidyCancellation)
            piece.tidyCancellation->cancel();
}

void LiveDictationSession::cancel()
{
    // The flag stops callbacks still under way from using their index after the pieces are
    // cleared. The tidies are cancelled before that, because their handles are kept in the pieces.
    m_cancelled = true;
    m_done = {};
    if (m_budgetTask) {
        m_mainQueue.cancel(m_budgetTask);
        m_budgetTask = 0;
    }
    cancelTidies();
    m_pieces.clear();
}

} // namespace ferrick::stt

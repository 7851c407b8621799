#pragma once

#include "FerrickSTT/CleanupResult.h"
#include "FerrickSTT/DictationStopOutcome.h"
#include "FerrickSTT/LiveSlicing.h"
#include "FerrickSTT/PieceRecognizing.h"
#include "FerrickSTT/TranscriptCleanup.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ferrick::platform {
class MainQueue;
}

namespace ferrick::stt {

/// One live dictation: cuts the audio received so far into pieces (where
/// LiveSlicing says), recognises each finished piece on the resident engine
/// while the person still speaks (one piece in the engine at a time, in
/// order; silent pieces never reach it), tidies each piece's text in the
/// background, and at the finish adds the remainder as a last piece and waits
/// for the tidies at most the budget. Piece time-outs count in a breaker of the
/// session's own, so three of them make the later pieces skip; the shared
/// breaker of the configuration hears of the whole dictation once, at the
/// finish. Main thread only; completions of the engine and of the tidies
/// arrive on the main queue.
class LiveDictationSession final : public std::enable_shared_from_this<LiveDictationSession>
{
public:
    struct Report {
        /// Pieces of the dictation, the last and the silent ones included.
        int pieces = 0;
        /// The label of the dictation's clean-up summary (CleanupResult::label);
        /// none when no piece was cleaned.
        std::optional<QString> cleanup;
        /// The summary's milliseconds (those of the last piece's clean-up).
        std::optional<qint64> lastCleanupMilliseconds;
        /// The recognised texts joined, before clean-up.
        QString rawText;
        bool operator==(const Report &) const = default;
    };
    struct Timer {
        /// Seconds on any clock.
        std::function<double()> now;
    };
    /// Runs a blocking job off the main thread.
    using Background = std::function<void(std::function<void()>)>;

    /// The clean-up configuration at this moment; none: no clean-up.
    using CleanupSource = std::function<std::optional<TranscriptCleanup>()>;

    /// `cleanup` is asked for the configuration each time a piece's text is
    /// ready and once more at the finish (whether the clean-up still applies,
    /// and the breaker to tell); `tidyBudget` (none: wait for every tidy)
    /// counts from the start of finish().
    static std::shared_ptr<LiveDictationSession> create(std::shared_ptr<PieceRecognizing> recognizer,
                                                        CleanupSource cleanup,
                                                        LiveSlicing::Parameters parameters,
                                                        std::optional<double> tidyBudget, Timer timer,
                                                        platform::MainQueue &mainQueue, Background background);
    ~LiveDictationSession();
    LiveDictationSession(const LiveDictationSession &) = delete;
    LiveDictationSession &operator=(const LiveDictationSession &) = delete;

    /// Adds frames and closes every piece that LiveSlicing ends. Ignored after
    /// the finish or a cancel.
    void append(const std::vector<float> &frames);
    /// Closes the remainder (with `tail`) as the last piece and calls `done`
    /// once on the main thread: EngineFailure when any piece failed (no report
    /// then), Silence when no text is left, else the joined transcript. A
    /// piece's clean-up that has not ended when the budget runs out is
    /// cancelled and the piece keeps its recognised text ("skipped (late)").
    /// After a cancel it answers Silence at once.
    void finish(const std::vector<float> &tail, std::function<void(DictationStopOutcome)> done);
    /// Ends the session: pieces not yet in the engine end as silence, running
    /// clean-ups are cancelled, appends are ignored, no finish outcome follows
    /// a cancel during the finish.
    void cancel();

    const std::vector<float> &frames() const { return m_frames; }
    std::optional<Report> finishReport() const { return m_finishReport; }
    int pieceCount() const { return int(m_pieces.size()); }

private:
    struct Piece {
        std::vector<float> frames;
        std::optional<PieceRecognition> recognition;
        /// Set when the tidy has answered (or there is none to run).
        bool tidyDone = false;
        /// The tidy's result; none when there was no configuration.
        std::optional<CleanupResult> tidied;
        /// Ends a running tidy early (at the budget, or on cancel).
        std::shared_ptr<CleanupCancellation> tidyCancellation;
        bool late = false;
    };
    LiveDictationSession(std::shared_ptr<PieceRecognizing> recognizer, CleanupSource cleanup,
                         LiveSlicing::Parameters parameters, std::optional<double> tidyBudget, Timer timer,
                         platform::MainQueue &mainQueue, Background background);
    void close(std::int64_t from, std::int64_t to);
    void pump();
    void recognized(std::size_t index, PieceRecognition result);
    void checkFinish();
    void complete();
    void cancelTidies();

    std::shared_ptr<PieceRecognizing> m_recognizer;
    CleanupSource m_cleanup;
    /// Counts this dictation's piece time-outs; starts closed.
    std::shared_ptr<CleanupBreaker> m_dictationBreaker = std::make_shared<CleanupBreaker>();
    const LiveSlicing::Parameters m_parameters;
    const std::optional<double> m_tidyBudget;
    Timer m_timer;
    platform::MainQueue &m_mainQueue;
    Background m_background;

    std::vector<float> m_frames;
    std::int64_t m_openStart = 0;
    std::vector<Piece> m_pieces;
    /// The next piece to hand to the engine; one piece is in it at a time.
    std::size_t m_nextToRecognize = 0;
    bool m_inEngine = false;
    bool m_finished = false;
    bool m_cancelled = false;
    bool m_budgetOver = false;
    double m_finishStarted = 0;
    std::uint64_t m_budgetTask = 0;
    std::function<void(DictationStopOutcome)> m_done;
    std::optional<Report> m_finishReport;
};

} // namespace ferrick::stt

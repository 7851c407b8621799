#pragma once

#include "FerrickSTT/ParakeetEngine.h"
#include "FerrickSTT/PieceRecognizing.h"
#include "FerrickSTT/ResidentTransport.h"

#include "Platform/Logger.h"
#include "Platform/SerialQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace ferrick::platform {
class MainQueue;
}

namespace ferrick::stt {

/// Recognises pieces of dictation audio on a resident speech worker that it
/// starts on first use (or warm-up), keeps warm between dictations, replaces
/// whenever it misbehaves and lets go after a spell of idleness.
///
/// Every exchange with the worker runs on the serial queue
/// "app.ferrick.stt.resident", one piece at a time; completions are posted to
/// the main queue. Nothing is retried: every failure gives
/// PieceRecognition::Failure, one error log line and the text in lastFailure(),
/// and the next piece starts a fresh worker. The exception is a model that
/// cannot be loaded (the worker exits with status 3 before "READY"): with a
/// model stamp, no worker is started for it again until the stamp changes
/// (its files were replaced); every piece meanwhile fails at once with the
/// reason in lastFailure().
///
/// Create with create() (the idle timer holds the engine weakly). Destroying the
/// engine runs the pieces already queued; shut it down first to cut them short.
class VoxworkerEngine final : public PieceRecognizing, public std::enable_shared_from_this<VoxworkerEngine>
{
public:
    /// The idle policy (shared with the resident Whisper engine).
    struct Idle {
        /// How long the worker may stay unused before it is let go.
        double seconds = 600;
        /// The clock, in seconds.
        std::function<double()> now;
        /// Runs the job after the delay in seconds, on any thread.
        std::function<void(double delaySeconds, std::function<void()> job)> schedule;

        /// 600 s on the monotonic uptime clock, with jobs scheduled on `queue`
        /// (they only hop onto the engine's own queue).
        static Idle real(platform::MainQueue &queue);
    };

    /// Starts a new worker; null when it could not be started.
    using StartTransport = std::function<std::shared_ptr<ResidentTransport>()>;
    /// Describes the model files as they are now (which files, their sizes and
    /// modification times); a different text means they changed.
    using ModelStamp = std::function<QString()>;

    /// The worker's exit status for a model that cannot be loaded.
    static constexpr int unloadableModelExitCode = 3;

    /// Starts nothing. `completionQueue` receives the completions and must
    /// outlive the engine. Without `modelStamp` an unloadable model is tried
    /// again for every piece.
    static std::shared_ptr<VoxworkerEngine> create(StartTransport startTransport, double startupSeconds, Idle idle,
                                                   platform::MainQueue &completionQueue, ModelStamp modelStamp = {});
    /// The stamp of the model's four files: path, size, modification time and
    /// file identity of each ("missing" for one that is not there).
    static QString stampOf(const ParakeetEngine::ModelFiles &files);
    /// The production engine for one model and one worker program: workers
    /// started with the model's four files and 4 threads, 30 s to say "READY",
    /// and the real idle policy on `mainQueue`, which also gets the completions.
    static std::shared_ptr<VoxworkerEngine> createForWorker(const QString &executable,
                                                            const ParakeetEngine::ModelFiles &files,
                                                            platform::MainQueue &mainQueue);
    ~VoxworkerEngine() override;

    void recognize(std::vector<float> samples, std::function<void(PieceRecognition)> completion) override;
    /// With a running worker only refreshes the idle clock; otherwise starts one
    /// and decodes one second of silence with it.
    void warmUp(std::function<void()> completion = {}) override;
    /// Ends the starting or running worker at once on the calling thread. A piece
    /// in flight is not cut short: it fails when its deadline passes.
    void shutdown() override;
    std::optional<QString> lastFailure() const override;

    /// Waits until everything queued on the engine's queue so far has run.
    void waitUntilQueueIsIdle();

private:
    VoxworkerEngine(StartTransport startTransport, double startupSeconds, Idle idle,
                    platform::MainQueue &completionQueue, ModelStamp modelStamp);

    // On m_queue only.
    std::shared_ptr<ResidentTransport> readyHelper();
    PieceRecognition exchange(const std::vector<float> &samples);
    void drop(const std::shared_ptr<ResidentTransport> &worker);
    void touch();
    void scheduleIdleCheck(double delaySeconds);
    void idleCheck();

    void fail(const QString &text);

    const StartTransport m_startTransport;
    const ModelStamp m_modelStamp;
    const double m_startupSeconds;
    const Idle m_idle;
    platform::MainQueue &m_completionQueue;
    const platform::Logger m_log;

    // Touched on m_queue only.
    std::shared_ptr<ResidentTransport> m_transport;
    /// A model that could not be loaded: its stamp then and the failure text.
    struct Unloadable {
        QString stamp;
        QString failure;
    };
    std::optional<Unloadable> m_unloadable;
    std::uint32_t m_nextID = 1;
    bool m_idleCheckScheduled = false;

    // Readable from any thread; the lock is held for single reads and writes only.
    struct State {
        std::optional<QString> failure;
        double lastUse = 0;
        std::shared_ptr<ResidentTransport> running;
    };
    mutable std::mutex m_stateMutex;
    State m_state;

    platform::SerialQueue m_queue; // last: drained and joined before the rest goes
};

} // namespace ferrick::stt

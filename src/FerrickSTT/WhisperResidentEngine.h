#pragma once

#include "FerrickSTT/WhisperRecognizing.h"
#include "FerrickSTT/WhisperServing.h"
#include "FerrickSTT/WhisperWatchdog.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace ferrick::platform {
class SerialQueue;
}

namespace ferrick::stt {

/// Keeps one Whisper server running between recordings: starts it on first
/// need, waits until it is ready, sends each recording with a deadline that
/// grows with its length, releases it after ten idle minutes, and lets it go at
/// once on shutdown(). Every server operation runs on the engine's own serial
/// queue; the calls block their caller until that queue has answered (never
/// call them on the main thread). A server whose port was taken by another
/// program before it could bind is started again on a fresh port.
class WhisperResidentEngine final : public WhisperRecognizing
{
public:
    using StartServer = std::function<std::shared_ptr<WhisperServing>()>;
    struct Idle {
        double seconds = 600;
        /// Monotonic seconds.
        std::function<double()> now;
        /// Runs the step after the delay on any thread (the live one posts to
        /// the main queue).
        std::function<void(double delaySeconds, std::function<void()> step)> schedule;
    };

    WhisperResidentEngine(StartServer startServer, double startupSeconds, WhisperWatchdog watchdog, Idle idle);
    /// Terminates the running server.
    ~WhisperResidentEngine() override;

    WhisperResidentResult transcribe(const QString &wavPath, const STTLanguage &language,
                                     const std::optional<QString> &prompt, double audioSeconds) override;
    void warmUp() override;
    void refreshAfterSleep() override;
    void shutdown() override;

    /// The reason of the last failure, if any.
    std::optional<QString> failure() const;

    /// How many attempts a start gets when the chosen port is taken meanwhile.
    static constexpr int portAttempts = 3;

private:
    struct Guard;
    std::shared_ptr<WhisperServing> readyServer();
    WhisperResidentResult exchange(const QByteArray &wav, const QString &language, const std::optional<QString> &prompt,
                                   double audioSeconds);
    void drop(const std::shared_ptr<WhisperServing> &server);
    void touch();
    void idleCheck();
    void warm(bool refresh);
    void setFailure(std::optional<QString> text);

    StartServer m_startServer;
    double m_startupSeconds;
    WhisperWatchdog m_watchdog;
    Idle m_idle;

    // Queue only.
    std::shared_ptr<WhisperServing> m_server;
    bool m_idleCheckScheduled = false;

    mutable std::mutex m_mutex; // guards the four below
    std::shared_ptr<WhisperServing> m_running;
    std::uint64_t m_generation = 0;
    std::optional<QString> m_failure;
    double m_lastUse = 0;

    std::shared_ptr<Guard> m_guard;
    std::unique_ptr<platform::SerialQueue> m_queue; // last: drained first
};

} // namespace ferrick::stt

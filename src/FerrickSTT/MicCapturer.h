#pragma once

#include "FerrickSTT/MicInputObservation.h"
#include "FerrickSTT/STTRecordingPolicy.h"
#include "Platform/AudioPcmBuffer.h"
#include "Platform/Logger.h"
#include "Platform/MicAudioEngine.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace ferrick::platform {
class SerialQueue;
}

namespace ferrick::stt {

class RepeatingTimerThread;
class SpooledRecording;
class StreamingFloatConverter;

/// What the dictation reader holds its capturer as.
class AudioCapturing
{
public:
    virtual ~AudioCapturing() = default;
    virtual void start() = 0;
    virtual std::vector<float> drainNewFloats() = 0;
    virtual std::vector<float> stopAndDrainFloats() = 0;
    virtual std::vector<float> stopAndDrainRemainingFloats() = 0;
    virtual void setSpool(std::shared_ptr<SpooledRecording> recording) = 0;
    virtual void setReleaseSuppressed(bool suppressed) = 0;
    virtual void setFailNextStarts(int count) = 0;
    virtual void setSwallowNextStarts(int count) = 0;
    virtual std::optional<MicInputObservation> latestInputObservation() const = 0;
    virtual void setOnSilentStart(std::function<void()> callback) = 0;
    virtual void setOnInputLost(std::function<void()> callback) = 0;
};

/// Records the microphone for one dictation at a time: opens the chosen source
/// (or the system input), keeps the captured slices for the reader and streams
/// them, converted to 16 kHz mono, into the attached spool file every 0.5 s.
/// Guards the start (device and rate check, rollback to the system input, one
/// retry of a start that does not run, a silence watchdog) and caps a session at
/// the policy's length. Make it with std::make_shared; use it from one thread
/// (the reader's) except where noted.
class MicCapturer final : public AudioCapturing, public std::enable_shared_from_this<MicCapturer>
{
public:
    struct StartFailure : std::runtime_error {
        /// NoMicrophone: the system input was asked for and the sound server
        /// has no microphone (a sink's monitor is never one).
        enum class Kind { TapRejected, InputDeviceMismatch, NoInputChannels, EngineReportedNotRunning, NoMicrophone };
        explicit StartFailure(Kind k, QString why = {});
        Kind kind;
        QString reason;
    };

    struct Dependencies {
        /// The source the person chose, or nothing for the system input.
        std::function<std::optional<QString>()> deviceProvider;
        std::function<std::unique_ptr<platform::MicAudioEngine>()> makeEngine;
        /// Runs the work once after the delay, on the reader's thread (the main
        /// queue in the application); a delay of 0 posts it.
        std::function<void(int delayMs, std::function<void()> work)> scheduleWatchdog;
        /// A source's own rate; 0 when unknown.
        std::function<double(const QString &)> nominalRate;
        /// The system input source; nothing when unknown.
        std::function<std::optional<QString>()> systemDefaultInput;
        std::function<void(const MicInputObservation &)> observationSink;
        double spoolFlushIntervalSeconds = 0.5;
    };

    MicCapturer(STTRecordingPolicy policy, Dependencies deps);
    ~MicCapturer() override;
    MicCapturer(const MicCapturer &) = delete;
    MicCapturer &operator=(const MicCapturer &) = delete;

    /// Starts a session (nothing when one runs). Throws StartFailure or
    /// platform::MicEngineFailure.
    void start() override;
    std::vector<float> drainNewFloats() override;
    std::vector<float> stopAndDrainFloats() override;
    std::vector<float> stopAndDrainRemainingFloats() override;
    /// Completes the stream into the attached recording, then attaches `recording`
    /// (or none).
    void setSpool(std::shared_ptr<SpooledRecording> recording) override;
    void setReleaseSuppressed(bool suppressed) override;
    void setFailNextStarts(int count) override;
    void setSwallowNextStarts(int count) override;
    std::optional<MicInputObservation> latestInputObservation() const override;
    void setOnSilentStart(std::function<void()> callback) override;
    /// Called through scheduleWatchdog when the running input ends by itself
    /// (the source was unplugged). What was captured stays for the drains; the
    /// reader ends the dictation as a stop.
    void setOnInputLost(std::function<void()> callback) override;

    /// Frames accepted in the current session (any thread).
    std::int64_t capturedFrames() const;
    platform::MicAudioEngine *engine() const { return m_engine.get(); }

private:
    void attemptStart();
    void startConfiguredInput(const std::optional<QString> &requested, bool rolledBack);
    void applyChosenDevice(const std::optional<QString> &device);
    void teardown();
    void stopEngine();
    void record(const MicInputObservation &observation);
    MicInputObservation observe(MicInputObservation::Phase phase, const std::optional<QString> &requested,
                                const QString &reference, bool running, bool rolledBack);
    void tapReceived(std::int64_t generation, const platform::AudioPcmBuffer &buffer);
    void inputLost(std::int64_t generation);
    void armSilenceWatchdog(int attempt);
    void silenceCheck(std::int64_t generation, int attempt, int delayMs);
    // On the spool writer queue:
    void resetSpoolWriter();
    void flushSpool(bool finishing);

    const STTRecordingPolicy m_policy;
    Dependencies m_deps;
    platform::Logger m_log;
    std::unique_ptr<platform::MicAudioEngine> m_engine;
    bool m_tapInstalled = false;

    mutable std::mutex m_lock;
    std::vector<platform::AudioPcmBuffer> m_buffers;
    std::int64_t m_capturedFrames = 0;
    std::int64_t m_maxInputFrames = 0;
    std::optional<MicInputObservation> m_latestObservation;
    bool m_releaseSuppressed = false;
    int m_failNextStarts = 0;
    std::int64_t m_sessionGeneration = 0;
    int m_swallowNextStarts = 0;
    bool m_swallowingThisSession = false;
    std::function<void()> m_onSilentStart;
    std::function<void()> m_onInputLost;

    std::mutex m_spoolLock;
    std::shared_ptr<SpooledRecording> m_spoolRecording;
    std::vector<platform::AudioPcmBuffer> m_spoolQueue;

    std::mutex m_liveLock;
    std::unique_ptr<StreamingFloatConverter> m_streaming;

    // Used only on m_spoolWriter; declared before it so the queue (destroyed
    // first) never outlives them.
    std::unique_ptr<StreamingFloatConverter> m_spoolConverter;
    std::unique_ptr<platform::SerialQueue> m_spoolWriter;
    // Destroyed before the queue it posts to.
    std::unique_ptr<RepeatingTimerThread> m_spoolTimer;
};

} // namespace ferrick::stt

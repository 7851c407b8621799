#pragma once

#include "FerrickSTT/AudioFileDecoder.h"
#include "FerrickSTT/FileTranscriptionEngine.h"
#include "FerrickSTT/FileTranscriptionPolicy.h"
#include "Platform/Logger.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <variant>

namespace ferrick::platform {
class MainQueue;
class SerialQueue;
} // namespace ferrick::platform

namespace ferrick::stt {

/// Turns one audio or video file into text: decodes it (on a worker), hands the
/// WAV to the engine and returns a transcript or a failure worded for people.
/// Main thread.
class FileTranscriber
{
public:
    struct Stage {
        enum class Kind { Decoding, Transcribing };
        Kind kind;
        double seconds;
        bool operator==(const Stage &) const = default;
    };
    struct Transcript {
        QString text;
        double audioSeconds = 0;
        QString sourceFilename;
        bool operator==(const Transcript &) const = default;
    };
    struct Failure {
        /// ModelNotLoaded: the engine could not load the model (a damaged
        /// file); EngineFailed: it failed on this file (crashed, timed out).
        enum class Kind { ModelMissing, Decode, EngineUnavailable, ModelUnavailable, NoSpeech, ModelNotLoaded, EngineFailed };
        Kind kind;
        QString modelName;
        AudioFileDecoder::Failure decode;
        QString message() const;
        bool operator==(const Failure &) const = default;
    };
    using Result = std::variant<Transcript, Failure>;

    FileTranscriber(FileTranscriptionPolicy policy, std::shared_ptr<FileTranscriptionEngine> engine,
                    platform::MainQueue &mainQueue, QString temporaryDirectory);
    ~FileTranscriber();

    /// `onStage` and `done` are called on the main thread; `done` exactly once.
    void transcribe(const QString &path, FileTranscriptionPace pace, std::function<void(Stage)> onStage,
                    std::function<void(Result)> done);
    /// Ends a run that is still decoding.
    void cancel() { m_cancelled = true; }
    bool isRunning() const { return m_running; }

    /// The failure a run that gave no text ends with (`modelName` as people
    /// read it).
    static Failure failureAfter(const DictationStopOutcome &outcome, const QString &modelName);

    /// "42 s", "1 min", "3 h", "3 h 5 min".
    static QString hoursAndMinutes(double seconds);

private:
    FileTranscriptionPolicy m_policy;
    std::shared_ptr<FileTranscriptionEngine> m_engine;
    platform::MainQueue &m_mainQueue;
    QString m_temporaryDirectory;
    platform::Logger m_log;
    bool m_running = false;
    std::shared_ptr<std::atomic<bool>> m_cancelFlag = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> &m_cancelled = *m_cancelFlag;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<platform::SerialQueue> m_decoding;
};

} // namespace ferrick::stt

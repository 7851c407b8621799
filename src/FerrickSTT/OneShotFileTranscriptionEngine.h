#pragma once

#include "FerrickSTT/DictationStopOutcome.h"
#include "FerrickSTT/DictationTidy.h"
#include "FerrickSTT/FileTranscriptionEngine.h"
#include "FerrickSTT/FileTranscriptionPolicy.h"
#include "FerrickSTT/STTBinaries.h"
#include "FerrickSTT/STTRecordingPolicy.h"
#include "FerrickSTT/TranscriptionModelCatalog.h"
#include "FerrickSTT/WhisperWatchdog.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
class MainQueue;
class SerialQueue;
} // namespace ferrick::platform

namespace ferrick::stt {

/// The file transcriber's engine on the one-shot recognisers: resolves the
/// chosen model, checks its files and program, and runs sherpa-onnx-offline or
/// whisper-cli (never a resident engine) with the pace's deadline, then the
/// clean-up. Main thread; the runs happen on its own queue.
class OneShotFileTranscriptionEngine final : public FileTranscriptionEngine
{
public:
    struct Dependencies {
        std::function<ModelResolution()> modelProvider;
        std::function<STTBinaries()> binariesProvider;
        /// Automatic detection when empty.
        std::function<STTLanguage()> languageProvider;
        std::function<QStringList()> hintProvider;
        std::function<bool()> builtInHintProvider;
        std::function<DictationTidy()> cleanupProvider;
        FileTranscriptionPolicy policy;
        STTRecordingPolicy dictationPolicy;
        platform::MainQueue *mainQueue = nullptr;
        /// Runs blocking work off the main thread; empty: the engine's own queue.
        std::function<void(std::function<void()>)> background;
        QString temporaryDirectory;
    };

    struct Limits {
        double deadlineSeconds = 0;
        std::optional<ProgressWatch> progress;
    };

    explicit OneShotFileTranscriptionEngine(Dependencies dependencies);
    ~OneShotFileTranscriptionEngine() override;

    Readiness prepare() override;
    void recognize(const QString &wavPath, double audioSeconds, FileTranscriptionPace pace,
                   std::function<void(DictationStopOutcome outcome)> done) override;

    /// File pace: the file policy's deadline; dictation pace: the recording
    /// policy's (Parakeet) or the Whisper watchdog's ceiling with its progress
    /// watch.
    static Limits limits(FileTranscriptionPace pace, STTEngine engine, double audioSeconds,
                         const FileTranscriptionPolicy &policy, const STTRecordingPolicy &dictationPolicy);

private:
    Dependencies m_deps;
    std::optional<ResolvedTranscriptionModel> m_model;
    QString m_program;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<platform::SerialQueue> m_queue;
};

} // namespace ferrick::stt

#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickSTT/DictationTidy.h"
#include "FerrickSTT/LiveDictationSession.h"
#include "FerrickSTT/LiveSlicing.h"
#include "FerrickSTT/MicInputObservation.h"
#include "FerrickSTT/ParakeetEngine.h"
#include "FerrickSTT/RecoveredRecording.h"
#include "FerrickSTT/STTBinaries.h"
#include "FerrickSTT/STTRecordingPolicy.h"
#include "FerrickSTT/SpeechTranscribing.h"
#include "FerrickSTT/TranscriptCleanup.h"
#include "FerrickSTT/TranscriptionModelCatalog.h"
#include "Platform/Logger.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ferrick::platform {
class MainQueue;
class MemoryPressureMonitor;
class SerialQueue;
class SleepWakeMonitor;
} // namespace ferrick::platform

namespace ferrick::stt {

class AudioCapturing;
class PieceRecognizing;
class RecordingSpool;
class SpooledRecording;
class WhisperRecognizing;

/// Whether this process may record the microphone.
enum class MicrophoneAccess { Authorized, NotDetermined, Denied };

/// Everything one whole-recording recognition needs; crosses to a worker thread.
struct WholeRecordingJob {
    /// The one-shot program (whisper-cli or sherpa-onnx-offline).
    QString program;
    ResolvedTranscriptionModel model;
    /// 16 kHz mono.
    std::vector<float> samples;
    STTLanguage language;
    STTRecordingPolicy policy;
    std::optional<QString> prompt;
    bool builtInHintSent = false;
    /// The resident Whisper engine to ask first, if any.
    std::shared_ptr<WhisperRecognizing> resident;
    DictationTidy cleanup;
    QString temporaryDirectory;
};

/// The dictation engine room: records the chosen microphone into a spool file,
/// and at the stop decides which engine recognises the audio and delivers
/// exactly one outcome. A Parakeet model with its worker runs live (pieces
/// recognised while the person speaks); a Whisper model is recognised at the
/// stop by the resident server or a one-shot whisper-cli run under the
/// watchdog. A dictation that fails for want of a model or an engine keeps its
/// recording in the spool. Holds at most one resident engine of each kind and
/// lets them go on memory pressure while nothing records. Main thread only.
class WhisperSTTReader final : public SpeechTranscribing, public std::enable_shared_from_this<WhisperSTTReader>
{
public:
    using ResidentRecognizerFactory =
        std::function<std::shared_ptr<PieceRecognizing>(const ParakeetEngine::ModelFiles &, const QString &helper)>;
    using ResidentWhisperFactory =
        std::function<std::shared_ptr<WhisperRecognizing>(const QString &model, const QString &helper)>;
    /// Recognises a whole recording; blocks; runs off the main thread.
    using OneShotRun = std::function<DictationStopOutcome(const WholeRecordingJob &)>;
    using Background = std::function<void(std::function<void()>)>;

    struct Dependencies {
        /// Asked afresh at every use.
        std::function<ModelResolution()> modelProvider;
        STTBinaries binaries;
        /// Automatic detection when empty.
        std::function<STTLanguage()> languageProvider;
        std::shared_ptr<AudioCapturing> capturer;
        STTRecordingPolicy policy;
        /// Where recordings are spooled; none runs dictations without a file.
        std::shared_ptr<RecordingSpool> spool;
        platform::MainQueue *mainQueue = nullptr;
        /// Runs blocking recognition off the main thread; empty: the reader's
        /// own queue "app.ferrick.stt.recognition".
        Background background;
        /// Runs the capturer's starts and stops in order off the main thread
        /// (opening a sound-server connection can wait seconds); empty: at once
        /// on the main thread.
        Background capture;
        /// Authorized when empty.
        std::function<MicrophoneAccess()> microphoneAccess;
        /// Asks the person; answers on any thread.
        std::function<void(std::function<void(bool granted)>)> requestMicrophoneAccess;
        /// Empty: the voxworker client for the helper.
        ResidentRecognizerFactory residentRecognizerFactory;
        /// Empty: the resident whisper-server client.
        ResidentWhisperFactory residentWhisperFactory;
        /// Empty: recognizeWholeRecording.
        OneShotRun oneShotRun;
        /// Optional sources; must outlive the reader.
        platform::MemoryPressureMonitor *memoryPressure = nullptr;
        platform::SleepWakeMonitor *wakeNotifications = nullptr;
        /// Seconds; the live clean-up budget's clock. Empty: monotonic time.
        std::function<double()> now;
        /// Empty: the system temporary folder.
        QString temporaryDirectory;
    };

    static std::shared_ptr<WhisperSTTReader> create(Dependencies dependencies);
    ~WhisperSTTReader() override;
    WhisperSTTReader(const WhisperSTTReader &) = delete;
    WhisperSTTReader &operator=(const WhisperSTTReader &) = delete;

    // SpeechTranscribing
    void startCapture() override;
    void stopCapture(Completion completion) override;
    void cancelCapture() override;
    /// Also installs the silent-start report on the capturer.
    void setOnCaptureFailed(std::function<void()> callback) override;

    /// The user's words for the Whisper prompt (empty by default).
    std::function<QStringList()> hintProvider;
    /// Whether the built-in language hint may be sent (false by default).
    std::function<bool()> builtInHintProvider;
    /// The clean-up configuration at this moment (none by default). A live
    /// dictation reads it at every poll and at the stop, so a change of the
    /// setting during a recording reaches the pieces closed afterwards.
    std::function<std::optional<TranscriptCleanup>()> cleanupProvider;
    /// Keep the raw text in the last live report (for replay tools only).
    bool keepsRawTextForReplay = false;
    /// Called when the microphone went away during a recording; the shell
    /// stops the dictation (what was captured is kept).
    std::function<void()> onInputLost;
    /// Called when a dictation cannot start because the sound server has no
    /// microphone (before the capture failure is reported), so the person is
    /// told why nothing records.
    std::function<void()> onNoMicrophone;
    std::optional<double> liveTidyBudget = 2.8;
    LiveSlicing::Parameters liveSlicing = LiveSlicing::Parameters::reader();

    /// Starts and warms the one resident engine of the chosen model.
    void prepareResidentModel();

    /// True when whisper-cli or sherpa-onnx-offline is present.
    static bool isEngineAvailable(const STTBinaries &binaries);
    /// The whole-recording recognition the reader runs by default: writes the
    /// samples to a temporary WAV and runs the one-shot Parakeet or Whisper
    /// engine (the resident Whisper server first) under its time limits, then
    /// the clean-up. Blocks.
    static DictationStopOutcome recognizeWholeRecording(const WholeRecordingJob &job);

    STTLanguage currentLanguage() const;
    const std::shared_ptr<RecordingSpool> &recordingSpool() const { return m_spool; }
    std::optional<QUuid> lastKeptRecordingID() const { return m_lastKeptRecordingID; }
    bool isRecordingInProgress() const { return m_recordingInProgress; }
    bool isLive() const { return m_live != nullptr; }
    /// How many hint words the next prompt carries (at most 100; 0 when no
    /// prompt can be made of them).
    int currentHintWordCount() const;
    std::optional<MicInputObservation> latestInputObservation() const;
    std::optional<LiveDictationSession::Report> lastLiveReport() const { return m_lastLiveReport; }
    const STTBinaries &binaries() const { return m_deps.binaries; }

    // Test switches, passed to the capturer (counts clamped to 0…5).
    void setMicReleaseSuppressed(bool suppressed);
    void setFailNextEngineStarts(int count);
    void setSwallowNextStarts(int count);

    /// The voxworker client for these files and program (made once, replaced
    /// when either changes).
    std::shared_ptr<PieceRecognizing> residentEngine(const ParakeetEngine::ModelFiles &files, const QString &helper);
    /// The resident Whisper client for this model and server program.
    std::shared_ptr<WhisperRecognizing> whisperEngine(const QString &model, const QString &helper);
    /// The model file and server program for the resident Whisper server, if
    /// the chosen model is an installed Whisper model and the server exists.
    std::optional<std::pair<QString, QString>> whisperTarget() const;
    /// Lets both held engines go unless a dictation is under way.
    void memoryPressureDidRise();

private:
    struct Live;
    explicit WhisperSTTReader(Dependencies dependencies);
    void beginEngine();
    void silentStart();
    void inputLost();
    void startLive();
    void endLive();
    void pollLive();
    std::optional<std::pair<ParakeetEngine::ModelFiles, QString>> liveTargets() const;
    void watchMemoryPressure();
    void warm(const std::shared_ptr<WhisperRecognizing> &engine);
    std::optional<TranscriptCleanup> currentCleanup() const;
    /// The clean-up of a whole-recording run; empty without a configuration.
    DictationTidy currentTidy() const;
    void runInBackground(std::function<void()> job);
    /// Runs `work` on the capture thread, then `then` with its result on the
    /// main thread (both at once without a capture thread).
    template<typename Result>
    void viaCapturer(std::function<Result()> work, std::function<void(Result)> then);
    /// The stop once the capturer has handed over what it recorded: a live
    /// dictation's last piece, or a whole recording.
    void finishLive(const std::shared_ptr<Live> &live, std::vector<float> drained,
                    std::function<void(const DictationStopOutcome &)> finishing);
    void stopWithSamples(std::vector<float> samples, std::function<void(const DictationStopOutcome &)> finishing);
    class RecordingSlot;
    /// Deletes the slot's recording on the capture thread.
    void deleteRecording(std::shared_ptr<RecordingSlot> slot);
    void finishStop(const std::shared_ptr<RecordingSlot> &slot, const Completion &completion,
                    const DictationStopOutcome &outcome);
    void fallBackToTheOneShotEngine(const ResolvedTranscriptionModel &model, const STTLanguage &language,
                                    std::vector<float> held, std::function<void(DictationStopOutcome)> done);

    Dependencies m_deps;
    platform::MainQueue &m_mainQueue;
    platform::Logger m_log;
    std::shared_ptr<RecordingSpool> m_spool;
    std::function<void()> m_onCaptureFailed;
    bool m_recordingInProgress = false;
    /// Counts starts that wait for the microphone prompt or for the capturer to
    /// open the input; a stop or cancel moves it on.
    std::uint64_t m_startAttempt = 0;
    /// The spool file of the dictation under way, made on the capture thread
    /// as its recording starts (the disk is never the main thread's).
    std::shared_ptr<RecordingSlot> m_currentRecording;
    std::optional<QUuid> m_lastKeptRecordingID;
    std::unique_ptr<Live> m_live;
    std::optional<LiveDictationSession::Report> m_lastLiveReport;

    struct Resident {
        ParakeetEngine::ModelFiles files;
        QString helper;
        std::shared_ptr<PieceRecognizing> engine;
    };
    std::optional<Resident> m_resident;
    struct ResidentWhisper {
        QString model;
        QString helper;
        std::shared_ptr<WhisperRecognizing> engine;
    };
    std::optional<ResidentWhisper> m_residentWhisper;
    core::Subscription m_pressure;
    bool m_watchingPressure = false;
    core::Subscription m_wake;
    bool m_watchingWake = false;
    /// Declared last: destroyed (and drained) first.
    std::unique_ptr<platform::SerialQueue> m_recognitionQueue;
};

} // namespace ferrick::stt

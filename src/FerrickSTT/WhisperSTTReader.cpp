/*
 * Turns a microphone recording into a DictationStopOutcome. The reader's state lives on the main
 * thread; opening, draining and file work go through viaCapturer(), recognition through
 * runInBackground(), and both post their answers back. When liveTargets() finds a usable model and
 * helper, pollLive() feeds a session piece by piece and finishLive() closes it; otherwise
 * stopWithSamples() hands the whole recording to one background job. Both routes end in
 * finishStop(), which reports the outcome and keeps or deletes the spool file. Starting, stopping
 * and cancelling each advance m_startAttempt, so an answer that belongs to an earlier attempt is
 * ignored.
 */
#include "FerrickSTT/WhisperSTTReader.h"

#include "FerrickSTT/AudioSilenceGate.h"
#include "FerrickSTT/DictationCleanup.h"
#include "FerrickSTT/MicCapturer.h"
#include "FerrickSTT/ParakeetOneShot.h"
#include "FerrickSTT/PieceRecognizing.h"
#include "FerrickSTT/ProcessWhisperServer.h"
#include "FerrickSTT/RecordingSpool.h"
#include "FerrickSTT/STTTempStore.h"
#include "FerrickSTT/SpooledRecording.h"
#include "FerrickSTT/VoxworkerEngine.h"
#include "FerrickSTT/WavWriter.h"
#include "FerrickSTT/WhisperOneShot.h"
#include "FerrickSTT/WhisperPrompt.h"
#include "FerrickSTT/WhisperRecognizing.h"
#include "FerrickSTT/WhisperResidentEngine.h"
#include "Platform/MainQueue.h"
#include "Platform/MemoryPressureMonitor.h"
#include "Platform/SerialQueue.h"
#include "Platform/SleepWakeMonitor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace ferrick::stt {

namespace {

// Samples per second, used to turn counts into time and limits into counts: 48000 samples are 3
// seconds.
constexpr double sampleRate = 16000;
constexpr double pollSeconds = 0.15;
constexpr double staleTempSeconds = 3600;

// Counts from an arbitrary origin and does not jump when the system clock is set, so only
// differences between two readings mean something.
double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool fileExists(const QString &path)
{
    return QFileInfo(path).isFile();
}

// An unset path counts as not executable. Callers rely on that and dereference the same optional
// once this has returned true.
bool isExecutableFile(const std::optional<QString> &path)
{
    if (!path)
        return false;
    const QFileInfo info(*path);
    return info.isFile() && info.isExecutable();
}

QStringList missingModelFiles(const ResolvedTranscriptionModel &model)
{
    return model.missingFiles(fileExists);
}

} // namespace

/// The live state of the dictation under way.
struct WhisperSTTReader::Live {
    std::shared_ptr<LiveDictationSession> session;
    /// The clean-up the session's pieces use, refreshed at every poll and at
    /// the stop (the session reads it on the main thread only).
    std::shared_ptr<std::optional<TranscriptCleanup>> tidy;
    // The next pollLive() call. It fires once, and each poll sets a new one, so at most one is
    // pending.
    platform::ScheduledTask poll;
    // Frames already handed to the session. The length limit minus this number is the room left
    // for later pieces and for the tail at the stop.
    std::int64_t frames = 0;
};

// Construction goes through here because weak_from_this() gives an empty pointer until a
// shared_ptr owns the reader, which is not yet so inside the constructor.
std::shared_ptr<WhisperSTTReader> WhisperSTTReader::create(Dependencies dependencies)
{
    auto reader = std::shared_ptr<WhisperSTTReader>(new WhisperSTTReader(std::move(dependencies)));
    // The capturer tells of a lost input on its own thread.
    reader->m_deps.capturer->setOnInputLost([weak = reader->weak_from_this(), queue = &reader->m_mainQueue] {
        // The weak pointer is locked on the main thread, so a notice that arrives after the reader
        // has gone does nothing. The queue is caught as a plain pointer and must outlive these
        // callbacks.
        queue->post([weak] {
            if (auto self = weak.lock())
                self->inputLost();
        });
    });
    return reader;
}

// Fills in the dependencies that were left empty. The main queue, the capturer and the model
// provider get no default and are used without a check, so the caller must supply them.
WhisperSTTReader::WhisperSTTReader(Dependencies dependencies)
    : m_deps(std::move(dependencies))
    , m_mainQueue(*m_deps.mainQueue)
    , m_log(QStringLiteral("app.ferrick.stt"), QStringLiteral("reader"))
    , m_spool(m_deps.spool)
{
    if (!m_deps.languageProvider)
        m_deps.languageProvider = [] { return STTLanguage::automatic(); };
    if (!m_deps.now)
        m_deps.now = monotonicSeconds;
    if (m_deps.temporaryDirectory.isEmpty())
        m_deps.temporaryDirectory = QDir::tempPath();
    // Made only when no background runner was given; runInBackground() relies on one of the two
    // being there.
    if (!m_deps.background)
        m_recognitionQueue = std::make_unique<platform::SerialQueue>(QStringLiteral("app.ferrick.stt.recognition"));
    if (!m_deps.residentRecognizerFactory) {
        m_deps.residentRecognizerFactory = [queue = &m_mainQueue](const ParakeetEngine::ModelFiles &files,
                                                                  const QString &helper) {
            return std::shared_ptr<PieceRecognizing>(VoxworkerEngine::createForWorker(helper, files, *queue));
        };
    }
    if (!m_deps.residentWhisperFactory) {
        m_deps.residentWhisperFactory = [queue = &m_mainQueue](const QString &model, const QString &helper) {
            const auto real = VoxworkerEngine::Idle::real(*queue);
            // The server is released after 600 idle seconds. Further down, the first 300 is the
            // number of seconds a started server gets to become ready.
            WhisperResidentEngine::Idle idle {600, real.now, real.schedule};
            return std::shared_ptr<WhisperRecognizing>(std::make_shared<WhisperResidentEngine>(
                [model, helper] { return std::shared_ptr<WhisperServing>(ProcessWhisperServer::start(helper, model, 4)); },
                300, WhisperWatchdog {300, 10, 900, 60, 1}, idle));
        };
    }
    if (!m_deps.oneShotRun)
        m_deps.oneShotRun = recognizeWholeRecording;
    // These defaults add no hint words, no built-in words and no clean-up. The places that call
    // the providers also accept an empty function.
    hintProvider = [] { return QStringList(); };
    builtInHintProvider = [] { return false; };
    cleanupProvider = [] { return std::optional<TranscriptCleanup>(); };
    // The sweep gets wall-clock seconds, not m_deps.now, whose default has an arbitrary origin and
    // cannot be compared with times on disk.
    STTTempStore::sweepStale(m_deps.temporaryDirectory, staleTempSeconds,
                             double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

WhisperSTTReader::~WhisperSTTReader()
{
    m_live.reset();
    // The recognition queue drains its jobs before it is joined; they only
    // post back through weak references.
    m_recognitionQueue.reset();
}

void WhisperSTTReader::runInBackground(std::function<void()> job)
{
    if (m_deps.background)
        m_deps.background(std::move(job));
    else
        m_recognitionQueue->async(std::move(job));
}

bool WhisperSTTReader::isEngineAvailable(const STTBinaries &binaries)
{
    return binaries.whisper.has_value() || binaries.parakeet.has_value();
}

STTLanguage WhisperSTTReader::currentLanguage() const
{
    return m_deps.languageProvider();
}

int WhisperSTTReader::currentHintWordCount() const
{
    const QStringList words = hintProvider ? hintProvider() : QStringList();
    // No prompt text means that trimming left no word at all, so the count is 0. Otherwise it is
    // capped like the prompt itself: 130 words are reported as 100.
    if (!WhisperPrompt::text(words))
        return 0;
    return std::min<int>(int(words.size()), WhisperPrompt::maxWords);
}

std::optional<MicInputObservation> WhisperSTTReader::latestInputObservation() const
{
    return m_deps.capturer->latestInputObservation();
}

void WhisperSTTReader::setMicReleaseSuppressed(bool suppressed)
{
    m_deps.capturer->setReleaseSuppressed(suppressed);
}

void WhisperSTTReader::setFailNextEngineStarts(int count)
{
    // Limited to 0 to 5: a request for 9 becomes 5, and a negative one becomes 0.
    m_deps.capturer->setFailNextStarts(std::clamp(count, 0, 5));
}

void WhisperSTTReader::setSwallowNextStarts(int count)
{
    m_deps.capturer->setSwallowNextStarts(std::clamp(count, 0, 5));
}

// Also connects the capturer's silent-start notice, so silentStart() is reached only once this has
// been called. It needs a reader already owned by a shared_ptr, as create() returns.
void WhisperSTTReader::setOnCaptureFailed(std::function<void()> callback)
{
    m_onCaptureFailed = std::move(callback);
    m_deps.capturer->setOnSilentStart([weak = weak_from_this(), queue = &m_mainQueue] {
        queue->post([weak] {
            if (auto self = weak.lock())
                self->silentStart();
        });
    });
}

// ---- start, cancel ----------------------------------------------------------

void WhisperSTTReader::startCapture()
{
    // Without an access check, the microphone counts as authorized.
    const auto access = m_deps.microphoneAccess ? m_deps.microphoneAccess() : MicrophoneAccess::Authorized;
    switch (access) {
    case MicrophoneAccess::Authorized:
        beginEngine();
        return;
    case MicrophoneAccess::NotDetermined:
        if (m_deps.requestMicrophoneAccess) {
            // A stop or cancel while the person is still answering ends this
            // dictation; a grant that arrives afterwards must not open the
            // microphone for nobody.
            const std::uint64_t attempt = ++m_startAttempt;
            m_deps.requestMicrophoneAccess([weak = weak_from_this(), queue = &m_mainQueue, attempt](bool granted) {
                queue->post([weak, granted, attempt] {
                    auto self = weak.lock();
                    if (!self || self->m_startAttempt != attempt)
                        return;
                    if (granted) {
                        self->beginEngine();
                        return;
                    }
                    self->m_log.error(
                        QStringLiteral("microphone access denied at the prompt \u2014 nothing will be recorded"));
                    if (self->m_onCaptureFailed)
                        self->m_onCaptureFailed();
                });
            });
            return;
        }
        // An undetermined state with no way to ask the person is handled like a denial.
        [[fallthrough]];
    case MicrophoneAccess::Denied:
        m_log.error(QStringLiteral("microphone access not authorized \u2014 STT will degrade to no-transcription"));
        if (m_onCaptureFailed)
            m_onCaptureFailed();
        return;
    }
}

// Runs the work on the capture thread and the follow-up on the main thread with its result.
// Without a capture runner both run at once, before this returns, so callers must have their own
// state in order before they call it.
template<typename Result>
void WhisperSTTReader::viaCapturer(std::function<Result()> work, std::function<void(Result)> then)
{
    if (!m_deps.capture) {
        then(work());
        return;
    }
    m_deps.capture([work = std::move(work), then = std::move(then), queue = &m_mainQueue]() mutable {
        // Shared ownership lets the posted step be copied without copying the result, which may be
        // a whole recording of samples; the step then moves it out. Both closures are emptied by
        // this, so the task can run only once.
        auto result = std::make_shared<Result>(work());
        queue->post([then = std::move(then), result] { then(std::move(*result)); });
    });
}

/// One dictation's spool file, made by the capture thread's start. The main
/// thread reads it in the answers of the capture thread's later work, which
/// runs after the start: the file is there by then, or none could be made.
class WhisperSTTReader::RecordingSlot
{
public:
    void set(std::shared_ptr<SpooledRecording> recording)
    {
        const std::lock_guard guard(m_lock);
        m_recording = std::move(recording);
    }
    std::shared_ptr<SpooledRecording> get() const
    {
        const std::lock_guard guard(m_lock);
        return m_recording;
    }

private:
    // Covers the pointer only; the recording behind it is not protected by this lock.
    mutable std::mutex m_lock;
    std::shared_ptr<SpooledRecording> m_recording;
};

namespace {

/// How the capturer's start went, carried back to the main thread.
struct CaptureStart {
    bool started = false;
    QString failure;
    // Set only for the capturer's own no-microphone failure; other failures leave it false and
    // show just their text in the log.
    bool noMicrophone = false;
};

} // namespace

// Swaps in a new spool slot, opens the input on the capture thread, and begins live recognition or
// loads the resident model only once the input is known to be open.
void WhisperSTTReader::beginEngine()
{
    // The capturer lets go of an earlier recording before it takes the new
    // one; that recording is kept once it has.
    auto previous = std::exchange(m_currentRecording, std::make_shared<RecordingSlot>());
    // The id belongs to the previous dictation; finishStop() sets it again if this one is kept.
    m_lastKeptRecordingID.reset();
    // From here the dictation counts as recording: a stop or cancel while the
    // input opens is queued behind the start and ends it.
    m_recordingInProgress = true;
    // Caught by the answer below, which compares it with the current number to learn whether a
    // stop, a cancel or another start came in between.
    const std::uint64_t attempt = ++m_startAttempt;
    viaCapturer<CaptureStart>(
        [capturer = m_deps.capturer, spool = m_spool, slot = m_currentRecording, previous] {
            // The spool file is made here, with the input: both wait on things
            // (the disk, the sound server) the main thread must not.
            slot->set(spool ? spool->begin() : nullptr);
            // Attached before start(), so the file receives the audio from the beginning. The slot
            // may hold null when there is no spool or no file could be made; recording goes ahead
            // without one.
            capturer->setSpool(slot->get());
            if (const auto recording = previous ? previous->get() : nullptr)
                recording->finish(SpoolDisposition::Keep);
            try {
                capturer->start();
                return CaptureStart {true, {}, false};
            } catch (const std::exception &failure) {
                capturer->setSpool(nullptr);
                // Gives null for an exception of another type, which is then reported as a plain
                // failure without the no-microphone mark.
                const auto *start = dynamic_cast<const MicCapturer::StartFailure *>(&failure);
                return CaptureStart {false, QString::fromUtf8(failure.what()),
                                     start && start->kind == MicCapturer::StartFailure::Kind::NoMicrophone};
            }
        },
        [weak = weak_from_this(), attempt](CaptureStart start) {
            auto self = weak.lock();
            // A stop or cancel meanwhile settles this dictation itself.
            if (!self || self->m_startAttempt != attempt)
                return;
            if (!start.started) {
                // The slot is emptied and the flag lowered before the callbacks run, so a callback
                // that starts again does not find the failed dictation still in place.
                self->deleteRecording(std::exchange(self->m_currentRecording, nullptr));
                self->m_recordingInProgress = false;
                self->m_log.error(QStringLiteral("mic engine failed to start: %1").arg(start.failure));
                // A missing microphone triggers both callbacks, this one first.
                if (start.noMicrophone && self->onNoMicrophone)
                    self->onNoMicrophone();
                if (self->m_onCaptureFailed)
                    self->m_onCaptureFailed();
                return;
            }
            self->startLive();
            // Loading begins while the person is still speaking, so part or all of the wait is
            // over by the stop. With no Whisper model or helper to use, an engine left from an
            // earlier choice is let go.
            if (const auto target = self->whisperTarget()) {
                self->warm(self->whisperEngine(target->first, target->second));
            } else if (self->m_residentWhisper) {
                self->m_residentWhisper->engine->shutdown();
                self->m_residentWhisper.reset();
            }
        });
}

// The removal is queued on the capture thread, behind the start that makes the file, so the slot
// has been filled by the time it is read. A null slot, or one without a file, is ignored.
void WhisperSTTReader::deleteRecording(std::shared_ptr<RecordingSlot> slot)
{
    if (!slot)
        return;
    viaCapturer<bool>(
        [slot] {
            if (const auto recording = slot->get())
                recording->finish(SpoolDisposition::Delete);
            return true;
        },
        [](bool) {});
}

void WhisperSTTReader::cancelCapture()
{
    // Advanced first, so that neither a pending start answer nor a late microphone grant can
    // revive this dictation.
    ++m_startAttempt;
    m_recordingInProgress = false;
    // Must be read before endLive() clears m_live. It selects the drain call: in a live dictation
    // the polls have already taken the earlier frames.
    const bool live = m_live != nullptr;
    endLive();
    auto slot = std::exchange(m_currentRecording, nullptr);
    viaCapturer<bool>(
        [capturer = m_deps.capturer, live, slot] {
            if (live)
                (void)capturer->stopAndDrainRemainingFloats();
            else
                (void)capturer->stopAndDrainFloats();
            // The capturer lets go of the file before it is deleted, so it no longer has a
            // recording to write to.
            capturer->setSpool(nullptr);
            if (const auto recording = slot ? slot->get() : nullptr)
                recording->finish(SpoolDisposition::Delete);
            return true;
        },
        [](bool) {});
}

void WhisperSTTReader::silentStart()
{
    m_log.error(QStringLiteral("capture started and produced no audio \u2014 reporting a failed dictation"));
    m_recordingInProgress = false;
    auto slot = std::exchange(m_currentRecording, nullptr);
    endLive();
    viaCapturer<bool>(
        [capturer = m_deps.capturer, slot] {
            capturer->setSpool(nullptr);
            if (const auto recording = slot ? slot->get() : nullptr)
                recording->finish(SpoolDisposition::Delete);
            return true;
        },
        [](bool) {});
    // Called last, when the flag, the slot and the live session are already cleared, so a callback
    // that begins a new dictation meets nothing of the old one.
    if (m_onCaptureFailed)
        m_onCaptureFailed();
}

void WhisperSTTReader::inputLost()
{
    // A notice posted before a stop or cancel can arrive after it and is dropped here. The method
    // stops nothing itself: ending the dictation is left to onInputLost, and the flag stays raised
    // until then.
    if (!m_recordingInProgress)
        return;
    m_log.error(QStringLiteral("the microphone went away \u2014 ending the dictation with what was captured"));
    if (onInputLost)
        onInputLost();
}

// ---- stop -------------------------------------------------------------------

void WhisperSTTReader::finishStop(const std::shared_ptr<RecordingSlot> &slot, const Completion &completion,
                                  const DictationStopOutcome &outcome)
{
    // Recognition may outlast the stop, and a new dictation may have put its own slot here
    // meanwhile; that one must stay.
    if (m_currentRecording == slot)
        m_currentRecording = nullptr;
    const auto recording = slot ? slot->get() : nullptr;
    const auto disposition = spoolDispositionAfter(outcome);
    if (disposition == SpoolDisposition::Keep) {
        // The stop sealed the file on the capture thread: keeping it is
        // bookkeeping only.
        if (recording)
            recording->finish(SpoolDisposition::Keep);
        // Stored before the completion runs, so the completion can already read it. It is empty
        // when the dictation had no file.
        m_lastKeptRecordingID = recording ? std::optional<QUuid>(recording->id()) : std::nullopt;
        completion(outcome);
        return;
    }
    // The outcome is delivered first, so the caller does not wait for a file to be removed.
    completion(outcome);
    deleteRecording(slot);
}

// Drains the input on the capture thread, seals the file, then recognises either the live tail or
// all the samples. The completion gets an outcome on the failing paths too, including when the
// reader goes away in between.
void WhisperSTTReader::stopCapture(Completion completion)
{
    auto slot = m_currentRecording;
    // Runs the finishing step on the main thread; the outcome reaches the
    // completion even when the reader has gone meanwhile.
    auto finishing = [weak = weak_from_this(), slot, completion,
                      capture = m_deps.capture](const DictationStopOutcome &outcome) {
        if (auto self = weak.lock()) {
            self->finishStop(slot, completion, outcome);
            return;
        }
        const auto recording = slot ? slot->get() : nullptr;
        const auto disposition = spoolDispositionAfter(outcome);
        if (disposition == SpoolDisposition::Keep && recording)
            recording->finish(SpoolDisposition::Keep); // sealed by the stop: no file is touched
        completion(outcome);
        if (disposition == SpoolDisposition::Delete && recording) {
            // Deleting touches the disk, so it goes to the capture thread where there is one.
            auto drop = [recording] { recording->finish(SpoolDisposition::Delete); };
            if (capture)
                capture(std::move(drop));
            else
                drop();
        }
    };
    // If the start's answer has not arrived yet, it is now stale and no live session will be made;
    // m_live is then null and the stop takes the whole-recording route below.
    ++m_startAttempt;
    m_recordingInProgress = false;

    if (m_live) {
        // Shared ownership because the callback that carries it must be copyable. With m_live
        // empty, a poll finds nothing to do.
        auto live = std::shared_ptr<Live>(std::move(m_live));
        // Ended before the drain, so no poll can take frames that belong to the tail.
        live->poll.reset();
        viaCapturer<std::vector<float>>(
            [capturer = m_deps.capturer, slot] {
                std::vector<float> drained = capturer->stopAndDrainRemainingFloats();
                capturer->setSpool(nullptr);
                // Sealed but not yet finished: whether the file is kept or deleted depends on the
                // outcome, which is not known until recognition ends.
                if (const auto recording = slot ? slot->get() : nullptr)
                    recording->seal();
                return drained;
            },
            [weak = weak_from_this(), live, finishing](std::vector<float> drained) {
                auto self = weak.lock();
                if (!self) {
                    // Without a reader there is nothing left to run the recognition, so the
                    // session is cancelled and a failure is reported in its place.
                    live->session->cancel();
                    finishing(DictationStopOutcome::engineFailure());
                    return;
                }
                self->finishLive(live, std::move(drained), finishing);
            });
        return;
    }

    viaCapturer<std::vector<float>>(
        [capturer = m_deps.capturer, slot] {
            std::vector<float> samples = capturer->stopAndDrainFloats();
            capturer->setSpool(nullptr);
            // The file is whole before the recognition starts: a quit or a
            // crash from here on leaves a complete recording to recover.
            if (const auto recording = slot ? slot->get() : nullptr)
                recording->seal();
            return samples;
        },
        [weak = weak_from_this(), finishing](std::vector<float> samples) {
            auto self = weak.lock();
            if (!self) {
                finishing(DictationStopOutcome::engineFailure());
                return;
            }
            self->stopWithSamples(std::move(samples), finishing);
        });
}

// Closes a live dictation: sends the session its tail and waits for the joined outcome. An engine
// failure is retried on the whole recording before anything is reported.
void WhisperSTTReader::finishLive(const std::shared_ptr<Live> &live, std::vector<float> drained,
                                  std::function<void(const DictationStopOutcome &)> finishing)
{
    const std::int64_t limit = m_deps.policy.maxFrameCount(sampleRate);
    const auto resolution = m_deps.modelProvider();
    const auto model = resolution.model();
    // The model is looked up again because it can be changed or removed while the person speaks.
    if (!model || !missingModelFiles(*model).isEmpty()) {
        m_log.error(QStringLiteral(
            "the speech model went away while the key was down \u2014 degrading to no-transcription"));
        live->session->cancel();
        finishing(DictationStopOutcome::noModel());
        return;
    }
    m_log.notice(QStringLiteral("transcribing with %1, piece by piece").arg(model->describedForLog()));
    *live->tidy = currentCleanup();
    // Keeps the whole dictation within the limit, not just the tail. With a limit of 1600000
    // frames and 1595000 already sent, a tail of 8000 is cut to 5000. A limit of 0 or less means
    // no cut.
    if (limit > 0) {
        const std::int64_t room = std::max<std::int64_t>(0, limit - live->frames);
        if (std::int64_t(drained.size()) > room)
            drained.resize(std::size_t(room));
    }
    const STTLanguage language = m_deps.languageProvider();
    auto session = live->session;
    // The callback holds the session, since its report and its frames are read only when the
    // outcome arrives.
    session->finish(drained, [weak = weak_from_this(), session, model = *model, language,
                              finishing](DictationStopOutcome outcome) {
        auto self = weak.lock();
        auto deliver = [weak, session, finishing](const DictationStopOutcome &final) {
            auto report = session->finishReport();
            if (auto self = weak.lock()) {
                // The uncleaned text is wiped from the stored report unless it was asked for, so
                // spoken words do not linger in memory with it.
                if (report && !self->keepsRawTextForReplay)
                    report->rawText.clear();
                self->m_lastLiveReport = report;
            }
            finishing(final);
        };
        // Only an engine failure leads to the fallback; silence and the other outcomes are final.
        // If the reader has gone, the failure itself is delivered.
        if (outcome == DictationStopOutcome::engineFailure() && self) {
            self->fallBackToTheOneShotEngine(model, language, session->frames(), deliver);
            return;
        }
        deliver(outcome);
    });
}

// Checks the model, its files, the program and the sound in that order, and each failed check ends
// the dictation with its own outcome. Only a recording that passes them all reaches the
// background.
void WhisperSTTReader::stopWithSamples(std::vector<float> samples,
                                       std::function<void(const DictationStopOutcome &)> finishing)
{
    const std::int64_t limit = m_deps.policy.maxFrameCount(sampleRate);
    // A limit below 1 means no cut. Otherwise the end is dropped: at a limit of 1600000, or 100
    // seconds, a recording of 110 seconds loses its last 10.
    if (limit >= 1 && limit < std::int64_t(samples.size()))
        samples.resize(std::size_t(limit));

    const auto resolution = m_deps.modelProvider();
    if (std::holds_alternative<ModelResolution::NotChosen>(resolution.value)) {
        m_log.error(QStringLiteral("no speech model chosen yet \u2014 degrading to no-transcription"));
        finishing(DictationStopOutcome::noModel());
        return;
    }
    if (const auto *missing = std::get_if<ModelResolution::Missing>(&resolution.value)) {
        m_log.error(QStringLiteral("the chosen model %1 is not on this computer \u2014 degrading to no-transcription")
                        .arg(missing->id.displayName()));
        finishing(DictationStopOutcome::noModel());
        return;
    }
    // Dereferenced without a check: the unchosen and the missing case have both returned above.
    const ResolvedTranscriptionModel model = *resolution.model();
    const QStringList missingFiles = missingModelFiles(model);
    if (!missingFiles.isEmpty()) {
        QStringList names;
        for (const QString &path : missingFiles)
            names.push_back(QFileInfo(path).fileName());
        m_log.error(QStringLiteral("speech model incomplete \u2014 missing %1").arg(names.join(QStringLiteral(", "))));
        finishing(DictationStopOutcome::noModel());
        return;
    }
    m_log.notice(QStringLiteral("transcribing with %1").arg(model.describedForLog()));
    const bool isWhisper = model.engine() == STTEngine::Whisper;
    const auto program = isWhisper ? m_deps.binaries.whisper : m_deps.binaries.parakeet;
    // For a Whisper model this one-shot program must exist even when the resident helper is the
    // one that will answer.
    if (!program || !QFileInfo::exists(*program)) {
        m_log.error(QStringLiteral("%1 binary missing \u2014 degrading to no-transcription")
                        .arg(isWhisper ? QStringLiteral("whisper") : QStringLiteral("parakeet")));
        finishing(DictationStopOutcome::engineFailure());
        return;
    }
    // A silent recording ends here, so no engine is run for it.
    if (samples.empty() || AudioSilenceGate::isSilent(samples)) {
        finishing(DictationStopOutcome::silence());
        return;
    }

    const STTLanguage language = m_deps.languageProvider();
    // The person's words come first and built-in ones fill the room that is left, up to 100 in
    // all. A Parakeet run ignores the prompt made from them.
    const WhisperHint plan = BuiltInLanguageHint::plan(hintProvider ? hintProvider() : QStringList(),
                                                       model.whisperModelID(), language,
                                                       builtInHintProvider && builtInHintProvider());
    // Stays null for a Parakeet model, and for Whisper when the resident helper cannot be used.
    std::shared_ptr<WhisperRecognizing> resident;
    if (isWhisper) {
        if (const auto target = whisperTarget())
            resident = whisperEngine(target->first, target->second);
    }
    // Everything the background needs is gathered here on the main thread, so the job never reads
    // the reader's members. It shares ownership of the resident engine, which therefore outlives a
    // model change during the run. The values are positional and must follow the order of the
    // job's fields.
    WholeRecordingJob job {*program,          model,
                           std::move(samples), language,
                           m_deps.policy,     plan.prompt(),
                           plan.builtInSent,  resident,
                           currentTidy(),
                           m_deps.temporaryDirectory};
    runInBackground([job = std::move(job), run = m_deps.oneShotRun, queue = &m_mainQueue, finishing] {
        const DictationStopOutcome outcome = run(job);
        queue->post([finishing, outcome] { finishing(outcome); });
    });
}

void WhisperSTTReader::fallBackToTheOneShotEngine(const ResolvedTranscriptionModel &model,
                                                  const STTLanguage &language, std::vector<float> held,
                                                  std::function<void(DictationStopOutcome)> done)
{
    // Used for the log only; an absent or empty reason does not change what happens next.
    const auto failure = m_resident ? m_resident->engine->lastFailure() : std::nullopt;
    const QString reason = failure && !failure->isEmpty() ? *failure : QStringLiteral("no reason given");
    const bool isWhisper = model.engine() == STTEngine::Whisper;
    const auto program = isWhisper ? m_deps.binaries.whisper : m_deps.binaries.parakeet;
    if (!isExecutableFile(program)) {
        m_log.error(
            QStringLiteral("the resident helper failed (%1) and this build has no one-shot engine to fall back to")
                .arg(reason));
        done(DictationStopOutcome::engineFailure());
        return;
    }
    m_log.error(
        QStringLiteral("the resident helper failed (%1) \u2014 reading the whole recording with the one-shot engine")
            .arg(reason));
    // The frames are cut to the policy's limit here because this route does not pass through
    // stopWithSamples(), which cuts its own.
    held = m_deps.policy.cappedFrames(std::move(held), sampleRate);
    if (held.empty()) {
        done(DictationStopOutcome::engineFailure());
        return;
    }
    // This run gets no prompt, no built-in words and no resident engine. The clean-up is given
    // again because the text is recognised anew from the sound.
    WholeRecordingJob job {*program, model, std::move(held), language, m_deps.policy, std::nullopt, false, nullptr,
                           currentTidy(), m_deps.temporaryDirectory};
    runInBackground([job = std::move(job), run = m_deps.oneShotRun, queue = &m_mainQueue, done] {
        const DictationStopOutcome outcome = run(job);
        queue->post([done, outcome] { done(outcome); });
    });
}

// Runs on the background thread and works from the job alone, without a reader. It blocks until
// the engine has answered or run out of time.
DictationStopOutcome WhisperSTTReader::recognizeWholeRecording(const WholeRecordingJob &job)
{
    const platform::Logger log(QStringLiteral("app.ferrick.stt"), QStringLiteral("reader"));
    const QString wav = WavWriter::write16kMonoWav(job.samples, job.temporaryDirectory);
    if (wav.isEmpty()) {
        log.error(QStringLiteral("failed to write temp WAV \u2014 degrading to no-transcription"));
        return DictationStopOutcome::engineFailure();
    }
    // 48000 samples give 3.0 seconds. The deadlines of both engines are worked out from this
    // length.
    const double audioSeconds = double(job.samples.size()) / sampleRate;
    DictationStopOutcome outcome = DictationStopOutcome::engineFailure();
    if (const auto files = job.model.parakeetFiles()) {
        // The deadline grows with the recording but has a floor, so short ones still get time to
        // load the model. If the floor were 30 seconds and the factor 2, 10 seconds of audio would
        // get 30, and 20 seconds would get 40.
        const double deadline = std::max(job.policy.minWhisperDeadlineSeconds,
                                         audioSeconds * job.policy.whisperSecondsPerAudioSecond);
        outcome = runParakeet(job.program, *files, wav, deadline, job.temporaryDirectory);
        QFile::remove(wav);
    } else {
        const WhisperWatchdog &watchdog = job.policy.whisperWatchdog;
        WhisperRunRequest request;
        request.binary = job.program;
        request.modelPath = job.model.whisperFile().value_or(QString());
        request.wavPath = wav;
        request.language = job.language;
        request.deadlineSeconds = watchdog.ceilingSeconds(audioSeconds);
        request.prompt = job.prompt;
        request.builtInHintSent = job.builtInHintSent;
        request.progress = ProgressWatch {watchdog.stallSeconds, watchdog.pollSeconds};
        // A borrowed pointer; the job's shared_ptr keeps the engine alive while runWhisper()
        // blocks.
        request.resident = job.resident.get();
        request.audioSeconds = audioSeconds;
        outcome = runWhisper(request).outcome;
    }
    // Clean-up applies only to an outcome that has text, so silence and failures pass through
    // unchanged. An empty function means that none is wanted.
    if (job.cleanup) {
        if (const auto text = outcome.text())
            outcome = DictationStopOutcome::transcript(job.cleanup(*text));
    }
    return outcome;
}

// ---- live -------------------------------------------------------------------

std::optional<std::pair<ParakeetEngine::ModelFiles, QString>> WhisperSTTReader::liveTargets() const
{
    // Decides whether a dictation can be recognised while it is spoken: the chosen model must have
    // Parakeet files, all of them present, and the resident helper must be executable. Nothing is
    // remembered, so each call sees the current choice and the current disk.
    const auto model = m_deps.modelProvider().model();
    if (!model)
        return std::nullopt;
    const auto files = model->parakeetFiles();
    if (!files || !files->missing(fileExists).isEmpty())
        return std::nullopt;
    if (!isExecutableFile(m_deps.binaries.residentParakeet))
        return std::nullopt;
    return std::make_pair(*files, *m_deps.binaries.residentParakeet);
}

// Loads the engine for the chosen model ahead of the first dictation. The engine of the other kind
// is shut down first, so that two models are not held side by side.
void WhisperSTTReader::prepareResidentModel()
{
    if (const auto target = liveTargets()) {
        if (m_residentWhisper) {
            m_residentWhisper->engine->shutdown();
            m_residentWhisper.reset();
        }
        residentEngine(target->first, target->second)->warmUp();
        return;
    }
    if (m_resident) {
        m_resident->engine->shutdown();
        m_resident.reset();
    }
    if (const auto target = whisperTarget()) {
        // Goes through warm() because a Whisper engine blocks its caller until it has answered,
        // which the main thread must not wait for.
        warm(whisperEngine(target->first, target->second));
    } else if (m_residentWhisper) {
        m_residentWhisper->engine->shutdown();
        m_residentWhisper.reset();
    }
}

void WhisperSTTReader::startLive()
{
    // Ends a session left from before, so there is never more than one being fed.
    endLive();
    const auto target = liveTargets();
    if (!target) {
        if (m_resident) {
            m_resident->engine->shutdown();
            m_resident.reset();
        }
        return;
    }
    // One box shared by the session and the poll: putting a new value in it changes the clean-up
    // of later pieces without the session having to call the provider.
    auto tidy = std::make_shared<std::optional<TranscriptCleanup>>(currentCleanup());
    auto engine = residentEngine(target->first, target->second);
    engine->warmUp();
    auto live = std::make_unique<Live>();
    live->tidy = tidy;
    live->session = LiveDictationSession::create(
        engine, [tidy] { return *tidy; }, liveSlicing, liveTidyBudget, {m_deps.now}, m_mainQueue,
        [weak = weak_from_this()](std::function<void()> job) {
            // A job handed over after the reader has gone is dropped.
            if (auto self = weak.lock())
                self->runInBackground(std::move(job));
        });
    m_live = std::move(live);
    m_live->poll = platform::schedule(m_mainQueue, pollSeconds, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->pollLive();
    });
}

std::optional<TranscriptCleanup> WhisperSTTReader::currentCleanup() const
{
    return cleanupProvider ? cleanupProvider() : std::nullopt;
}

DictationTidy WhisperSTTReader::currentTidy() const
{
    const std::optional<TranscriptCleanup> cleanup = currentCleanup();
    // An empty function stands for no clean-up; recognizeWholeRecording() tests for it before
    // calling.
    return cleanup ? DictationCleanup::tidy(*cleanup) : DictationTidy();
}

// Abandons the live session without asking for its text. A normal stop does not come here: it
// moves m_live out first, because it still needs the outcome.
void WhisperSTTReader::endLive()
{
    if (!m_live)
        return;
    m_live->poll.reset();
    m_live->session->cancel();
    m_live.reset();
}

void WhisperSTTReader::pollLive()
{
    if (!m_live)
        return;
    *m_live->tidy = currentCleanup();
    // Drained on every poll, even once the limit is reached; what exceeds the room is thrown away
    // rather than left to pile up in the capturer. At 0.15 seconds a poll normally brings about
    // 2400 frames.
    std::vector<float> fresh = m_deps.capturer->drainNewFloats();
    const std::int64_t limit = m_deps.policy.maxFrameCount(sampleRate);
    if (limit > 0) {
        const std::int64_t room = std::max<std::int64_t>(0, limit - m_live->frames);
        if (std::int64_t(fresh.size()) > room)
            fresh.resize(std::size_t(room));
    }
    m_live->frames += std::int64_t(fresh.size());
    m_live->session->append(fresh);
    // Scheduled only after this piece has been handed over, so polls cannot overlap; a slow one
    // simply delays the next.
    m_live->poll = platform::schedule(m_mainQueue, pollSeconds, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->pollLive();
    });
}

// ---- resident engines ---------------------------------------------------------

std::shared_ptr<PieceRecognizing> WhisperSTTReader::residentEngine(const ParakeetEngine::ModelFiles &files,
                                                                   const QString &helper)
{
    // The same files and helper give back the same engine with its model still loaded. A change in
    // either shuts the old engine down before the new one is made.
    if (m_resident && m_resident->files == files && m_resident->helper == helper)
        return m_resident->engine;
    if (m_resident)
        m_resident->engine->shutdown();
    m_resident = Resident {files, helper, m_deps.residentRecognizerFactory(files, helper)};
    watchMemoryPressure();
    return m_resident->engine;
}

// Gives back the engine for this model and helper, or replaces the old one, as residentEngine()
// does for Parakeet. Making one also sets up the memory and wake watchers.
std::shared_ptr<WhisperRecognizing> WhisperSTTReader::whisperEngine(const QString &model, const QString &helper)
{
    if (m_residentWhisper && m_residentWhisper->model == model && m_residentWhisper->helper == helper)
        return m_residentWhisper->engine;
    if (m_residentWhisper)
        m_residentWhisper->engine->shutdown();
    m_residentWhisper = ResidentWhisper {model, helper, m_deps.residentWhisperFactory(model, helper)};
    watchMemoryPressure();
    // Registered once for the reader's lifetime. The callback looks up the engine at the moment of
    // waking, so it reaches the current one even after a model change.
    if (!m_watchingWake && m_deps.wakeNotifications) {
        m_watchingWake = true;
        m_wake = m_deps.wakeNotifications->observeWake([weak = weak_from_this()] {
            auto self = weak.lock();
            if (!self || !self->m_residentWhisper)
                return;
            auto engine = self->m_residentWhisper->engine;
            // refreshAfterSleep() blocks until the engine has answered, so it runs in the
            // background, with the engine held by the job.
            self->runInBackground([engine] { engine->refreshAfterSleep(); });
        });
    }
    return m_residentWhisper->engine;
}

// The model file and helper for a resident Whisper engine, or none if the chosen model is not
// Whisper, its file is gone or the helper cannot be run.
std::optional<std::pair<QString, QString>> WhisperSTTReader::whisperTarget() const
{
    const auto model = m_deps.modelProvider().model();
    if (!model)
        return std::nullopt;
    const auto file = model->whisperFile();
    if (!file || !fileExists(*file) || !isExecutableFile(m_deps.binaries.residentWhisper))
        return std::nullopt;
    return std::make_pair(*file, *m_deps.binaries.residentWhisper);
}

void WhisperSTTReader::warm(const std::shared_ptr<WhisperRecognizing> &engine)
{
    // Loading a model can take a while; the whole-recording job that follows
    // waits behind it on the same queue, which is what it would do anyway.
    runInBackground([engine] { engine->warmUp(); });
}

void WhisperSTTReader::watchMemoryPressure()
{
    // One registration serves both kinds of engine; the flag keeps later engines from adding
    // another.
    if (m_watchingPressure || !m_deps.memoryPressure)
        return;
    m_watchingPressure = true;
    m_pressure = m_deps.memoryPressure->observeRise([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->memoryPressureDidRise();
    });
}

void WhisperSTTReader::memoryPressureDidRise()
{
    // A dictation being recorded needs its engine shortly, so the notice is passed over and not
    // repeated later.
    if (m_live || m_recordingInProgress)
        return;
    // The engine objects stay in place and only let go of what they have loaded. A
    // WhisperResidentEngine starts a new server the next time it is used.
    if (m_resident)
        m_resident->engine->shutdown();
    if (m_residentWhisper)
        m_residentWhisper->engine->shutdown();
}

} // namespace ferrick::stt

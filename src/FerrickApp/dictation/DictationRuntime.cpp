/*
 * Assembles dictation: it joins the recorder, file transcription, recovered recordings, the
 * history and the shortcut triggers to one DictationFeature, and applies the person's settings to
 * them. The feature's hooks are the meeting point: the constructor fills them, and the recorder,
 * when there is one, adds its own. Controller and reader callbacks lead into the feature, which
 * calls back through the hooks to polish a text and record it. Long-lived callbacks hold m_alive
 * weakly and turn into a no-op or a neutral answer once the runtime is gone. The shortcut and
 * recording recovery are installed by separate calls after construction, and stop() takes the
 * triggers down.
 */
#include "FerrickApp/dictation/DictationRuntime.h"

#include "FerrickCore/ClipboardHotkey.h"
#include "FerrickCore/HotkeyBinding.h"
#include "FerrickSTT/AutomaticTriggerMonitor.h"
#include "FerrickSTT/CleanupBreaker.h"
#include "FerrickSTT/DictationCleanup.h"
#include "FerrickSTT/DictationEntry.h"
#include "FerrickSTT/DictationHistoryPresentation.h"
#include "FerrickSTT/DictationHistoryDatabase.h"
#include "FerrickSTT/DictationHistoryStore.h"
#include "FerrickSTT/DictationSettings.h"
#include "FerrickSTT/DictationSettingsLinks.h"
#include "FerrickSTT/FileTranscriber.h"
#include "FerrickSTT/OneShotFileTranscriptionEngine.h"
#include "FerrickSTT/RecoveredRecordingSaver.h"
#include "FerrickSTT/RecordingSpool.h"
#include "FerrickSTT/RecoveredRecordings.h"
#include "FerrickSTT/FillerWordRemoval.h"
#include "FerrickSTT/HoldToSpeakMonitor.h"
#include "FerrickSTT/STTBinaries.h"
#include "FerrickSTT/STTHotkeySettings.h"
#include "FerrickSTT/STTTestChannel.h"
#include "FerrickSTT/STTTestControl.h"
#include "FerrickSTT/SpeechController.h"
#include "FerrickSTT/SystemCleanupModel.h"
#include "Platform/DefaultsStore.h"
#include "FerrickSTT/WhisperSTTReader.h"
#include "Platform/Logger.h"

#include <QDir>
#include <QLocale>
#include <QTimeZone>
#include <QUuid>

#include <chrono>
#include <exception>
#include <utility>

namespace ferrick::app {

namespace {

// Built at the first call and then shared by later ones.
const platform::Logger &assemblyLog()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.dictation"), QStringLiteral("shell"));
    return logger;
}

/// How long a tap may last before the automatic trigger reads it as a hold.
constexpr double automaticTapThresholdSeconds = 0.3;
constexpr int historyLimit = 50;
constexpr double fileTranscriptionFlashSeconds = 4;
constexpr double recoveryFlashSeconds = 5;
constexpr double historyNoticeSeconds = 5;
/// Kept recordings are listed again once a day (they expire after some days).
constexpr double recoverySweepSeconds = 86400;
const QString notWired = QStringLiteral("file transcription is not wired in this build");

} // namespace

DictationRuntime::DictationRuntime(Inputs inputs)
    : m_mainQueue(inputs.mainQueue)
    , m_defaults(inputs.defaults)
    , m_now(std::move(inputs.now))
    , m_router(inputs.router)
    , m_shortcutProbes(std::move(inputs.shortcutProbes))
    , m_settings(&inputs.settings)
    , m_hotkeySettings(&inputs.hotkeySettings)
    , m_dataDirectory(std::move(inputs.dataDirectory))
    , m_resolveInstalled(std::move(inputs.resolveInstalled))
    , m_bundlePath(std::move(inputs.bundlePath))
    , m_testChannelsAllowed(inputs.testChannelsAllowed)
    , m_notifications(inputs.notifications)
    , m_alive(std::make_shared<DictationRuntime *>(this))
{
    // The address of the local model service is read once, at launch.
    m_cleanupModel = stt::SystemCleanupModel::bundled(
        m_defaults.stringValue(stt::LocalModelEndpoint::preferenceKey()).value_or(QString()));
    // The shell's hooks come first and fillHooks() then overwrites the ones the runtime answers
    // itself, so a shell value for those has no effect.
    DictationFeature::Hooks hooks = std::move(inputs.shellHooks);
    fillHooks(hooks);
    // The feature has to exist before the two build steps below: buildRecorder() writes into its
    // hooks, and the providers of both steps reach the model through it.
    m_feature = std::make_unique<DictationFeature>(m_mainQueue, m_now, std::move(hooks));
    // Comes before the recorder because recovery and the test channel, both set up there, work
    // through the file transcriber and its coordinator. It moves some members out of inputs, but
    // leaves makeReader for the next line.
    buildFileTranscription(inputs);
    buildRecorder(inputs.makeReader);
}

DictationRuntime::~DictationRuntime()
{
    // m_alive is still set at this point, so callbacks made while a recording is being cancelled
    // still reach the feature.
    stop();
    // The controller first: its callbacks reach the feature.
    m_controller.reset();
    // Released only after the controller that was built on it.
    m_reader.reset();
}

void DictationRuntime::fillHooks(DictationFeature::Hooks &hooks)
{
    // m_alive holds a pointer to this runtime and is shared by nobody for longer than a call. A
    // hook that outlives the runtime therefore fails to lock it and returns its fallback instead
    // of following a dead pointer.
    const std::weak_ptr<DictationRuntime *> alive = m_alive;
    hooks.shortcutToggles = [alive] {
        const auto self = alive.lock();
        // False in the hold-to-speak and automatic modes, where a monitor acts on the chord
        // instead.
        return self && (*self)->m_settings->triggerMode() == stt::DictationTriggerMode::Toggle;
    };
    hooks.isTriggerEngaged = [alive] {
        const auto self = alive.lock();
        if (!self)
            return false;
        const DictationRuntime &a = **self;
        // Only the monitor of the current mode exists, so each one is checked for null before it
        // is asked.
        return (a.m_holdToSpeak && a.m_holdToSpeak->isHeld()) ||
               (a.m_automaticTrigger && a.m_automaticTrigger->isRecording());
    };
    // Does nothing unless the automatic mode has its monitor installed. The monitor's stop comes
    // back through the onStop given to it in installHoldToSpeakIfChosen().
    hooks.resetAutomaticTrigger = [alive] {
        if (const auto self = alive.lock())
            if ((*self)->m_automaticTrigger)
                (*self)->m_automaticTrigger->reset();
    };
    // The order decides which model wins: a permitted test override, then the answer for an empty
    // data directory, then the injected resolver, and last the catalogue. The settings are read at
    // each call, so a newly chosen model counts without rebuilding anything.
    hooks.resolveModel = [alive] {
        const auto self = alive.lock();
        if (!self)
            return stt::ModelResolution{stt::ModelResolution::NotChosen{}};
        const DictationRuntime &a = **self;
        // Only a build with test channels may be pointed at a test model.
        if (std::optional<stt::ModelResolution> test =
                stt::STTTestControl::testModelOverride(a.m_testChannelsAllowed, a.m_defaults))
            return *test;
        // Without a data directory no model can be found on disk: a chosen one is reported as
        // missing, and no choice as not chosen.
        if (a.m_dataDirectory.isEmpty())
            return a.m_settings->modelID() ? stt::ModelResolution{stt::ModelResolution::Missing{*a.m_settings->modelID()}}
                                           : stt::ModelResolution{stt::ModelResolution::NotChosen{}};
        if (a.m_resolveInstalled)
            return a.m_resolveInstalled(a.m_settings->modelID());
        return stt::TranscriptionModelCatalog::resolve(a.m_dataDirectory, a.m_settings->modelID());
    };
    hooks.polish = [alive](const QString &text) {
        const auto self = alive.lock();
        // A text that arrives after the runtime is gone is passed on unchanged rather than lost.
        return self ? (*self)->polish(text) : text;
    };
    hooks.recordHistory = [alive](const QString &text) {
        const auto self = alive.lock();
        // The setting is asked for each text, so switching the history off takes effect at the
        // next transcript.
        if (self && (*self)->m_settings->keepsHistory())
            (*self)->recordInHistory(text);
    };
}

void DictationRuntime::buildFileTranscription(Inputs &inputs)
{
    const std::weak_ptr<DictationRuntime *> alive = m_alive;
    stt::OneShotFileTranscriptionEngine::Dependencies engine;
    // The model and language providers go through the feature's resolveModel hook, so files and
    // live dictation agree on the model, including a test override.
    engine.modelProvider = [alive] {
        const auto self = alive.lock();
        return self ? (*self)->m_feature->hooks().resolveModel() : stt::ModelResolution{stt::ModelResolution::NotChosen{}};
    };
    // The bundle path is copied into the closure, which therefore needs no check that the runtime
    // is alive.
    engine.binariesProvider = [bundle = m_bundlePath] { return stt::STTBinaries::bundled(bundle); };
    engine.languageProvider = [alive] {
        const auto self = alive.lock();
        if (!self)
            return stt::STTLanguage::automatic();
        // The language depends on the engine that will run, so the model is resolved first. When
        // none resolves, the language is worked out as for Whisper.
        const std::optional<stt::ResolvedTranscriptionModel> model = (*self)->m_feature->hooks().resolveModel().model();
        return (*self)->m_settings->resolvedLanguage(model ? model->engine() : stt::STTEngine::Whisper);
    };
    engine.hintProvider = stt::DictationSettingsLinks::hintWords(settingsWhileAlive());
    engine.builtInHintProvider = stt::DictationSettingsLinks::usesBuiltInLanguageHint(settingsWhileAlive());
    // Files are cleaned up like dictations, counting in the run's one breaker.
    engine.cleanupProvider = stt::DictationCleanup::tidyProvider(stt::DictationCleanup::followCleanupSetting(
        stt::DictationSettingsLinks::cleanupEnabled(settingsWhileAlive()), m_cleanupModel,
        stt::CleanupBreaker::appSession()));
    engine.dictationPolicy = stt::STTRecordingPolicy::defaultPolicy();
    engine.mainQueue = &m_mainQueue;
    engine.temporaryDirectory = QDir::tempPath();
    m_fileTranscriber = std::make_unique<stt::FileTranscriber>(
        stt::FileTranscriptionPolicy{}, std::make_shared<stt::OneShotFileTranscriptionEngine>(std::move(engine)),
        m_mainQueue, QDir::tempPath());

    m_fileChooser = std::move(inputs.fileChooser);
    // Copied because the text goes to two places: the coordinator below and the saver of recovered
    // recordings.
    m_copyText = inputs.copyText;
    // A transcript or a kept recording's text waits for notes.db on its queue, not on the main thread.
    if (inputs.saveNoteInBackground)
        m_saveNote = inputs.saveNoteInBackground;
    else if (inputs.saveNote)
        m_saveNote = [save = inputs.saveNote](const QString &text, std::function<void(bool)> stored) { stored(save(text)); };
    FileTranscriptionCoordinator::Dependencies deps;
    deps.transcriber = FileTranscriptionCoordinator::Transcriber::over(*m_fileTranscriber);
    // The coordinator gets a plain pointer while m_fileChooser keeps ownership, so the chooser has
    // to outlive the coordinator's use of it.
    deps.chooser = m_fileChooser.get();
    // A background saver is preferred. A synchronous one is wrapped to report through the same
    // callback, which then runs before the call returns. With neither, m_saveNote is not assigned
    // here.
    deps.saveNote = m_saveNote;
    deps.keepsHistory = [alive] {
        const auto self = alive.lock();
        return self && (*self)->m_settings->keepsHistory();
    };
    deps.recordHistory = [alive](const QString &text) {
        if (const auto self = alive.lock())
            (*self)->recordInHistory(text);
    };
    deps.setGlance = std::move(inputs.setFileTranscriptionLine);
    // The flash hook is looked up at each call, not copied, because the shell may fill it in after
    // this runtime has been built.
    deps.flash = [alive](const QString &text) {
        if (const auto self = alive.lock())
            if ((*self)->m_feature->hooks().flash)
                (*self)->m_feature->hooks().flash(text, fileTranscriptionFlashSeconds);
    };
    deps.alert = std::move(inputs.alert);
    deps.polish = [alive](const QString &text) {
        const auto self = alive.lock();
        return self ? (*self)->polishFileText(text) : text;
    };
    deps.copyText = m_copyText;
    m_fileTranscription = std::make_unique<FileTranscriptionCoordinator>(std::move(deps));
}

// Unlike polish(), this leaves filler words in. Corrections still run before snippets: if a
// correction turns "adress" into "address" and "address" is a snippet's trigger, expand() sees the
// corrected word.
QString DictationRuntime::polishFileText(const QString &text) const
{
    return m_settings->snippets().expand(m_settings->effectiveDictionary().apply(text));
}

// Does nothing when buildRecordingRecovery() made no m_recovered, which is the case without a
// recorder or without a recording spool.
void DictationRuntime::installRecordingRecovery()
{
    if (!m_recovered)
        return;
    // Refreshed before the notice, whose text is chosen from the number of items held at that
    // moment.
    m_recovered->refresh();
    m_recovered->startSweeping(recoverySweepSeconds);
    if (const std::optional<QString> notice = stt::RecoveredRecordings::launchNotice(int(m_recovered->items.value().size())))
        if (m_feature->hooks().flash)
            m_feature->hooks().flash(*notice, recoveryFlashSeconds);
}

// Called between making the test channel and starting it, so its first command already finds these
// hooks. Each hook answers its callback even when the runtime is gone, because the caller is
// waiting for a result.
void DictationRuntime::wireTestChannelHooks()
{
    const std::weak_ptr<DictationRuntime *> alive = m_alive;
    // Decided once, at wiring time: buildRecordingRecovery() has already run by then, so
    // m_recovered will not appear later.
    if (m_recovered)
        m_testChannel->recoveredRecordingCount = [alive] {
            const auto self = alive.lock();
            return self ? int((*self)->m_recovered->items.value().size()) : 0;
        };
    m_testChannel->transcribeFile = [alive](const QString &path, std::function<void(std::optional<QString>)> done) {
        const auto self = alive.lock();
        if (!self) {
            done(notWired);
            return;
        }
        (*self)->m_fileTranscription->transcribe(path, false, std::move(done));
    };
    // Sends a file through the path of a spoken dictation: its transcript enters the feature's
    // hand-off queue and is delivered like a recorded one. The result pairs an error with an
    // outcome; on success the error is empty and the outcome arrives only after delivery.
    m_testChannel->dictateFile = [alive](const QString &path, std::function<void(stt::STTTestChannel::DictateResult)> done) {
        const auto self = alive.lock();
        if (!self) {
            done({notWired, QString()});
            return;
        }
        // This path calls the transcriber directly and so bypasses the coordinator, which is why
        // it has to ask for itself whether a file is already being worked on.
        if ((*self)->m_fileTranscription->isBusy()) {
            done({FileTranscriptionCoordinator::busyNotice, QString()});
            return;
        }
        (*self)->m_fileTranscriber->transcribe(
            path, stt::FileTranscriptionPace::File, {}, [alive, done](stt::FileTranscriber::Result result) {
                // The runtime may have gone during the transcription, so it is locked again here
                // instead of being kept alive by the closure.
                const auto self = alive.lock();
                if (!self) {
                    done({notWired, QString()});
                    return;
                }
                if (const auto *failure = std::get_if<stt::FileTranscriber::Failure>(&result)) {
                    done({failure->message(), QString()});
                    return;
                }
                (*self)->m_feature->transcriptReady(std::get<stt::FileTranscriber::Transcript>(result).text,
                                                    [done](const QString &outcome) { done({std::nullopt, outcome}); });
            });
    };
}

QString DictationRuntime::polish(const QString &text) const
{
    QString result = text;
    if (m_settings->removesFillerWords()) {
        // The engine is read from the chosen model's identifier, without a look-up of the
        // installed models. With no model chosen, or one that is not Parakeet, the Whisper
        // language applies.
        const bool parakeet = m_settings->modelID() && m_settings->modelID()->parakeet().has_value();
        const stt::STTLanguage language =
            m_settings->resolvedLanguage(parakeet ? stt::STTEngine::Parakeet : stt::STTEngine::Whisper);
        // The language code goes along because filler words differ between languages.
        result = stt::FillerWordRemoval::remove(result, language.code);
    }
    // Corrections first: a correction may produce a snippet's trigger.
    result = m_settings->effectiveDictionary().apply(result);
    // Example: a correction turns "my sig nature" into "my signature"; if that is a snippet's
    // trigger, it is expanded here, since expand() receives the corrected text.
    return m_settings->snippets().expand(result);
}

void DictationRuntime::buildRecorder(
    const std::function<std::shared_ptr<stt::WhisperSTTReader>(stt::LiveDictationReader::Inputs)> &makeReader)
{
    // Without a reader factory or a data directory there is no recorder: the recording hooks stay
    // as the shell passed them, and neither recovery nor the test channel is set up. File
    // transcription is already built and is not affected.
    if (!makeReader || m_dataDirectory.isEmpty())
        return;
    // Set before the reader is made, so it is known even when the factory below returns nothing.
    m_engineAvailable = stt::WhisperSTTReader::isEngineAvailable(stt::STTBinaries::bundled(m_bundlePath));
    const std::weak_ptr<DictationRuntime *> alive = m_alive;
    stt::LiveDictationReader::Inputs inputs;
    inputs.appRoot = m_bundlePath;
    inputs.dataDirectory = m_dataDirectory;
    inputs.mainQueue = &m_mainQueue;
    // Asked through the hook rather than given a fixed model, so the reader follows a later change
    // of the setting.
    inputs.modelProvider = [alive] {
        const auto self = alive.lock();
        return self ? (*self)->m_feature->hooks().resolveModel() : stt::ModelResolution{stt::ModelResolution::NotChosen{}};
    };
    inputs.languageProvider = [alive] {
        const auto self = alive.lock();
        if (!self)
            return stt::STTLanguage::automatic();
        const std::optional<stt::ResolvedTranscriptionModel> model = (*self)->m_feature->hooks().resolveModel().model();
        return (*self)->m_settings->resolvedLanguage(model ? model->engine() : stt::STTEngine::Whisper);
    };
    inputs.inputChoice = [alive] {
        const auto self = alive.lock();
        // Falls back to the automatic choice once the settings can no longer be reached.
        return self ? (*self)->m_settings->inputChoice() : stt::DictationInputChoice::automatic();
    };
    // The factory may decline by returning null. The controller is then never built, and the hooks
    // set further down are left alone.
    m_reader = makeReader(std::move(inputs));
    if (!m_reader)
        return;
    // The person's corrections and snippets become the recogniser's hint
    // words; both are read afresh at every recording.
    m_reader->hintProvider = stt::DictationSettingsLinks::hintWords(settingsWhileAlive());
    // These providers are set before prepareResidentModel(), so they are in place when the engine
    // starts to load.
    m_reader->builtInHintProvider = stt::DictationSettingsLinks::usesBuiltInLanguageHint(settingsWhileAlive());
    // The on-device clean-up follows the person's switch; its time-outs count
    // in the one breaker of this run, shared with file transcription.
    m_reader->cleanupProvider = stt::DictationCleanup::followCleanupSetting(
        stt::DictationSettingsLinks::cleanupEnabled(settingsWhileAlive()), m_cleanupModel,
        stt::CleanupBreaker::appSession());
    // The engine of the chosen model starts loading now, not at the first stop.
    m_reader->prepareResidentModel();

    m_controller = std::make_unique<stt::SpeechController>(m_reader);
    // The recorder hooks below capture this plain pointer, so they may be called only while
    // m_controller exists.
    stt::SpeechController *controller = m_controller.get();
    m_controller->onRecordingChanged = [alive](bool recording) {
        if (const auto self = alive.lock())
            (*self)->m_feature->recordingChanged(recording);
    };
    // No delivered callback is passed: for a live dictation nobody waits for the outcome, unlike
    // the test channel's dictateFile.
    m_controller->onTranscriptReady = [alive](const QString &text) {
        if (const auto self = alive.lock())
            (*self)->m_feature->transcriptReady(text);
    };
    m_controller->onDictationEmpty = [alive] {
        if (const auto self = alive.lock())
            (*self)->m_feature->dictationEmpty();
    };
    m_controller->onDictationNoModel = [alive] {
        if (const auto self = alive.lock())
            (*self)->m_feature->dictationNoModel();
    };
    m_controller->onDictationEngineFailure = [alive] {
        if (const auto self = alive.lock())
            (*self)->m_feature->dictationEngineFailure();
    };
    // The microphone went away: what was captured is kept and transcribed.
    m_reader->onInputLost = [alive] {
        // Goes through the same entry as a trigger's release, which stops and transcribes, and not
        // through the cancel path, which would discard the audio.
        if (const auto self = alive.lock())
            (*self)->m_feature->triggerStop();
    };
    m_reader->onNoMicrophone = [alive] {
        if (const auto self = alive.lock())
            (*self)->m_feature->noMicrophone();
    };

    DictationFeature::Hooks &hooks = m_feature->hooks();
    hooks.isRecording = [controller] { return controller->isRecording(); };
    // Has to run before the test channel is wired, because the channel offers a count of recovered
    // recordings only if m_recovered exists by then.
    buildRecordingRecovery();
    hooks.startRecording = [controller] { controller->startRecording(); };
    hooks.stopRecording = [controller] { controller->stopRecording(); };
    hooks.cancelRecording = [controller] { controller->cancelRecording(); };

    if (m_notifications) {
        // make() may return null, for which the wiring below is skipped and noteShortcutArrival
        // keeps the shell's function.
        m_testChannel = stt::STTTestChannel::make(m_testChannelsAllowed, m_defaults, *m_notifications, *m_controller,
                                                  *m_reader, m_mainQueue, m_now);
        if (m_testChannel) {
            wireTestChannelHooks();
            stt::STTTestChannel *channel = m_testChannel.get();
            // The shell's function is copied before the hook is replaced, so the wrapper can still
            // pass each arrival on to it.
            std::function<void()> note = hooks.noteShortcutArrival;
            hooks.noteShortcutArrival = [channel, note] {
                channel->noteDictationHandlerArrival();
                if (note)
                    note();
            };
            // Started last, when its hooks and the arrival wrapper are in place.
            m_testChannel->start();
        }
    }
}

void DictationRuntime::buildRecordingRecovery()
{
    // Without a spool nothing is kept to recover. m_recovered stays null and the two hooks set at
    // the end of this method keep the shell's values.
    if (!m_reader->recordingSpool())
        return;
    const std::weak_ptr<DictationRuntime *> alive = m_alive;
    auto transcribe = [alive](const QString &path, std::function<void(stt::RecoveredRecordings::TranscribeResult)> done) {
        const auto self = alive.lock();
        if (!self) {
            done(stt::RecoveredRecordings::Failure{QStringLiteral("The speech engine is not available.")});
            return;
        }
        // One file at a time on the shared recogniser.
        if ((*self)->m_fileTranscription->isBusy()) {
            // The caller gets the busy notice as a failure; the request is not queued for later.
            done(stt::RecoveredRecordings::Failure{FileTranscriptionCoordinator::busyNotice});
            return;
        }
        (*self)->m_fileTranscriber->transcribe(
            path, stt::FileTranscriptionPace::Dictation, {}, [alive, done](stt::FileTranscriber::Result result) {
                // Failures are reported before the runtime is looked at, so they arrive even if it
                // has gone. A finished text also arrives then, only unpolished.
                if (const auto *failure = std::get_if<stt::FileTranscriber::Failure>(&result)) {
                    done(stt::RecoveredRecordings::Failure{failure->message()});
                    return;
                }
                const QString text = std::get<stt::FileTranscriber::Transcript>(result).text;
                const auto self = alive.lock();
                done(self ? (*self)->polishFileText(text) : text);
            });
    };
    auto save = [alive](const QString &text, const stt::RecoveredRecording &recording, std::function<void(bool)> done) {
        const auto self = alive.lock();
        if (!self) {
            // False tells the caller that the text was not stored; the recording must not be
            // treated as saved.
            done(false);
            return;
        }
        const DictationRuntime &a = **self;
        // Stays empty when the person keeps no history, which tells the saver to skip that step.
        // The setting is read at the time of saving.
        std::function<void(const QString &)> record;
        if (a.m_settings->keepsHistory())
            record = [alive](const QString &kept) {
                if (const auto self = alive.lock())
                    (*self)->recordInHistory(kept);
            };
        // The note reads "Dictation <when it was recorded>"; the audio goes once it is stored.
        const std::function<double()> now = a.m_now;
        // Holds its own copy of the clock function, so the date can still be worded if the note is
        // stored after the runtime has gone.
        const auto when = [now](double date) {
            return stt::DictationHistoryPresentation::when(date, now(), QTimeZone::systemTimeZone(), QLocale::system());
        };
        stt::RecoveredRecordingSaver::save(text, recording, when, a.m_saveNote, record, a.m_copyText, std::move(done));
    };
    auto flash = [alive](const QString &text) {
        if (const auto self = alive.lock())
            if ((*self)->m_feature->hooks().flash)
                (*self)->m_feature->hooks().flash(text, recoveryFlashSeconds);
    };
    // Created before the spool's handler is installed, because that handler uses m_recovered
    // without checking it.
    m_recovered = std::make_unique<stt::RecoveredRecordings>(m_reader->recordingSpool(), m_mainQueue, transcribe, save,
                                                             flash);
    // A spool that cannot keep recordings is said once a run (the spool logs
    // each cause) and shown in the Dictation tab until a recording is kept again.
    // The spool tells on the thread that starts the recording.
    m_reader->recordingSpool()->setCannotKeepHandler([alive, queue = &m_mainQueue](const QString &reason) {
        // The handler may run off the main thread, so it only posts. The runtime is locked inside
        // the posted job, on the thread that also owns and destroys it.
        queue->post([alive, reason] {
            const auto self = alive.lock();
            if (!self)
                return;
            DictationRuntime &a = **self;
            a.m_recovered->refresh();
            // The first failure finds false, sets true and flashes; a second finds true and
            // returns here. The refresh above runs for both, so the list stays current although
            // the notice is not repeated.
            if (std::exchange(a.m_toldCannotKeep, true))
                return;
            if (a.m_feature->hooks().flash)
                a.m_feature->hooks().flash(stt::RecoveredRecordings::cannotKeepNotice(reason), recoveryFlashSeconds);
        });
    });
    DictationFeature::Hooks &hooks = m_feature->hooks();
    hooks.refreshRecoveredRecordings = [alive] {
        if (const auto self = alive.lock())
            (*self)->m_recovered->refresh();
    };
    // The notice depends on the recording the reader kept last, so it is put together when the
    // failure is shown and not in advance.
    hooks.engineFailureNotice = [alive] {
        const auto self = alive.lock();
        return self ? (*self)->m_recovered->noticeAfterFailedDictation((*self)->m_reader->lastKeptRecordingID())
                    : stt::RecoveredRecordings::failedNotice;
    };
}

// Opens the history at its first use and returns the same store afterwards. It returns null when
// the database cannot be had; nothing is remembered about that, so the next call tries again.
stt::DictationHistoryStore *DictationRuntime::historyStore()
{
    if (m_history)
        return m_history.get();
    try {
        m_historyDatabase = stt::DictationHistoryDatabase::production(m_defaults);
    } catch (const std::exception &error) {
        assemblyLog().error(QStringLiteral("dictation history could not open: %1").arg(QString::fromUtf8(error.what())));
        return nullptr;
    }
    if (!m_historyDatabase)
        return nullptr;
    // The store is built on the database object held in m_historyDatabase, which therefore has to
    // live as long as the store does.
    m_history = std::make_unique<stt::DictationHistoryStore>(*m_historyDatabase, historyLimit);
    // The retention is handed over as a provider tied to the settings, not as a number read once.
    m_history->setRetentionDays(stt::DictationSettingsLinks::historyRetentionDays(settingsWhileAlive()));
    return m_history.get();
}

// Does not look at keepsHistory(); callers have to ask first. Identifier and time are set here, so
// a recovered recording is entered with the time of saving, not that of the recording.
void DictationRuntime::recordInHistory(const QString &text)
{
    stt::DictationHistoryStore *store = historyStore();
    if (!store) {
        // historyStore() logged why; the person hears it once per failed entry.
        tellHistoryMissed(QStringLiteral("the history file could not be opened"));
        return;
    }
    const std::weak_ptr<DictationRuntime *> alive = m_alive;
    // On the history's own queue: a file another program holds must not stall
    // the main thread for the busy time-out.
    store->recordInBackground(stt::DictationEntry{QUuid::createUuid(), text, m_now()}, m_mainQueue,
                              [alive](std::optional<QString> failure) {
                                  if (!failure)
                                      return;
                                  // Logged before the runtime is checked, so a write that fails
                                  // during shutdown still leaves a trace.
                                  assemblyLog().error(
                                      QStringLiteral("dictation history could not record an entry: %1").arg(*failure));
                                  if (const auto self = alive.lock())
                                      (*self)->tellHistoryMissed(*failure);
                              });
}

void DictationRuntime::tellHistoryMissed(const QString &reason)
{
    // The text itself went where it was going; only the history lacks it.
    if (m_feature->hooks().flash)
        m_feature->hooks().flash(historyMissedNotice(reason), historyNoticeSeconds);
}

QString DictationRuntime::historyMissedNotice(const QString &reason)
{
    // A reason of "database is locked" gives "Not kept in the history: database is locked".
    return QStringLiteral("Not kept in the history: ") + reason;
}

std::weak_ptr<const stt::DictationSettings> DictationRuntime::settingsWhileAlive() const
{
    // This shared pointer points to the settings but shares the ownership count of m_alive. The
    // weak pointer made from it expires together with the runtime, although the runtime does not
    // own the settings. Whoever holds it must lock it before each use.
    return std::shared_ptr<const stt::DictationSettings>(m_alive, m_settings);
}

// MARK: Shortcut and triggers

core::ShortcutEntry DictationRuntime::catalogEntry(const core::HotkeyBinding &binding)
{
    return {DictationFeature::shortcutID(), QStringLiteral("Start or stop dictation"), binding.displayString(),
            QStringLiteral("Settings")};
}

void DictationRuntime::installShortcut()
{
    const std::weak_ptr<DictationRuntime *> alive = m_alive;
    // The binding is read here once; later changes arrive through shortcutRebound(). A press is
    // handed to the feature in whatever mode applies, and the shortcutToggles hook tells it
    // whether the chord itself toggles.
    m_hotkey = std::make_unique<core::ClipboardHotkey>(m_hotkeySettings->binding(), m_shortcutProbes.secureInputEnabled,
                                                       m_shortcutProbes.frontmostAppName, m_router, [alive] {
        if (const auto self = alive.lock())
            (*self)->m_feature->shortcutPressed();
    });
    m_hotkey->install();
    noteShortcutReach();
}

void DictationRuntime::noteShortcutReach() const
{
    // The key grab delivers the chord whichever program has the focus; no
    // grant of Ondrel's own plays a part. Without the grab (another program
    // holds the keyboard's grabs) it reaches Ondrel only through its own windows.
    if (m_router.isExclusive())
        assemblyLog().info(QStringLiteral("dictation shortcut: reaches every application (the key grab runs)"));
    else
        assemblyLog().error(QStringLiteral("dictation shortcut: NO key grab \u2014 the chord arrives only while an "
                                           "Ondrel window has the keyboard"));
}

void DictationRuntime::releaseShortcut()
{
    m_hotkey.reset();
}

std::optional<QString> DictationRuntime::secureInputNotice(const QString &shortcutName) const
{
    // Only the object that listens in the current mode can say whether secure input blocks it. If
    // that object is not installed, there is no notice.
    switch (m_settings->triggerMode()) {
    case stt::DictationTriggerMode::Toggle:
        return m_hotkey ? m_hotkey->secureInputNotice(shortcutName) : std::nullopt;
    case stt::DictationTriggerMode::HoldToSpeak:
        return m_holdToSpeak ? m_holdToSpeak->secureInputNotice(shortcutName) : std::nullopt;
    case stt::DictationTriggerMode::Automatic:
        return m_automaticTrigger ? m_automaticTrigger->secureInputNotice(shortcutName) : std::nullopt;
    }
    // Reached only if the stored mode matches none of the cases above.
    return std::nullopt;
}

void DictationRuntime::shortcutRebound(bool moduleOn)
{
    // The plain shortcut takes a new binding in place. The monitors get key code and modifiers in
    // their constructors, so the next call builds them anew.
    if (m_hotkey)
        m_hotkey->setBinding(m_hotkeySettings->binding());
    installHoldToSpeakIfChosen(moduleOn);
}

// Uninstalls each monitor before destroying it and may be called when none exists.
void DictationRuntime::removeHoldToSpeakMonitors()
{
    if (m_holdToSpeak)
        m_holdToSpeak->uninstall();
    m_holdToSpeak.reset();
    if (m_automaticTrigger)
        m_automaticTrigger->uninstall();
    m_automaticTrigger.reset();
}

void DictationRuntime::installHoldToSpeakIfChosen(bool moduleOn)
{
    // The old monitors go before the mode is even looked at. Switching the module off or choosing
    // the toggle mode thus leaves none behind, and two monitors never listen for the same chord.
    removeHoldToSpeakMonitors();
    const stt::DictationTriggerMode mode = m_settings->triggerMode();
    if (!moduleOn || mode == stt::DictationTriggerMode::Toggle)
        return;
    const std::weak_ptr<DictationRuntime *> alive = m_alive;
    // Both kinds of monitor share this pair of callbacks, so the feature need not know which one
    // started or stopped the recording.
    auto onStart = [alive] {
        if (const auto self = alive.lock())
            (*self)->m_feature->startDictationIfIdle();
    };
    auto onStop = [alive] {
        if (const auto self = alive.lock())
            (*self)->m_feature->triggerStop();
    };
    // In both trigger modes the plain toggle shortcut would answer the same
    // chord; the monitor takes it instead.
    if (mode == stt::DictationTriggerMode::HoldToSpeak) {
        m_holdToSpeak = std::make_unique<stt::HoldToSpeakMonitor>(m_hotkeySettings->keyCode(),
                                                                  m_hotkeySettings->modifiers(),
                                                                  stt::HoldToSpeakMonitor::Probes{
                                                                      m_shortcutProbes.secureInputEnabled,
                                                                      m_shortcutProbes.frontmostAppName},
                                                                  m_router,
                                                                  onStart, onStop);
        m_holdToSpeak->install();
        noteShortcutReach();
    } else {
        stt::AutomaticTriggerMonitor::Probes probes;
        probes.secureInputEnabled = m_shortcutProbes.secureInputEnabled;
        probes.frontmostAppName = m_shortcutProbes.frontmostAppName;
        // Tap or hold is told by the time between press and release: on the
        // monotonic clock, which a change of the wall clock does not move.
        probes.now = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
        // With the threshold of 0.3 s, a chord pressed at 10.0 s and released at 10.2 s lasted 0.2
        // s and counts as a tap; released at 10.5 s it counts as a hold.
        m_automaticTrigger = std::make_unique<stt::AutomaticTriggerMonitor>(
            m_hotkeySettings->keyCode(), m_hotkeySettings->modifiers(), automaticTapThresholdSeconds, probes,
            m_router, onStart, onStop);
        m_automaticTrigger->install();
        noteShortcutReach();
    }
}

void DictationRuntime::stop()
{
    // The destructor calls stop() as well, so each step here has to tolerate a second run.
    if (m_testChannel)
        m_testChannel->stop();
    if (m_recovered)
        m_recovered->stopSweeping();
    // Cancelling comes before the monitors are removed, because it resets the automatic trigger
    // through a hook that needs the monitor to be there still.
    m_feature->cancelDictationIfRecording();
    removeHoldToSpeakMonitors();
    releaseShortcut();
}

} // namespace ferrick::app

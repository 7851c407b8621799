/*
 * Turns one WAV file into a DictationStopOutcome in two steps. prepare() settles which model and
 * program will run and keeps both; recognize() copies them with the current settings into a job
 * that blocks off the calling thread. The outcome travels back through the main queue and is
 * dropped if the engine has been destroyed meanwhile. recognize() therefore depends on the latest
 * prepare() having returned Ready.
 */
#include "FerrickSTT/OneShotFileTranscriptionEngine.h"

#include "FerrickSTT/ParakeetOneShot.h"
#include "FerrickSTT/WhisperOneShot.h"
#include "FerrickSTT/WhisperPrompt.h"
#include "Platform/Logger.h"
#include "Platform/MainQueue.h"
#include "Platform/SerialQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace ferrick::stt {

namespace {

/// The model's name as the settings show it, else its file or folder name.
QString modelName(const ResolvedTranscriptionModel &model)
{
    if (const std::optional<WhisperModelID> whisper = model.whisperModelID())
        return TranscriptionModelID(*whisper).displayName();
    if (model.parakeetFiles())
        return TranscriptionModelID(ParakeetModelID::Tdt06bV3).displayName();
    return model.describedForLog();
}

} // namespace

OneShotFileTranscriptionEngine::OneShotFileTranscriptionEngine(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
    // recognize() calls this provider without testing it, so an empty one is replaced here;
    // modelProvider gets no such default and must be set.
    if (!m_deps.languageProvider)
        m_deps.languageProvider = [] { return STTLanguage::automatic(); };
    if (m_deps.temporaryDirectory.isEmpty())
        m_deps.temporaryDirectory = QDir::tempPath();
    // recognize() chooses between background and m_queue by the same test, so the queue exists
    // exactly when it is needed.
    if (!m_deps.background)
        m_queue = std::make_unique<platform::SerialQueue>(QStringLiteral("app.ferrick.stt.file-engine"));
}

OneShotFileTranscriptionEngine::~OneShotFileTranscriptionEngine()
{
    // The token goes first, so that an outcome still on its way while the queue is torn down finds
    // it expired and is not delivered.
    m_alive.reset();
    m_queue.reset();
}

OneShotFileTranscriptionEngine::Limits OneShotFileTranscriptionEngine::limits(
    FileTranscriptionPace pace, STTEngine engine, double audioSeconds, const FileTranscriptionPolicy &policy,
    const STTRecordingPolicy &dictationPolicy)
{
    // A length that is NaN, infinite or not positive counts as 0, which leaves the policy's
    // minimum as the deadline in the two proportional cases below.
    const double a = std::isfinite(audioSeconds) && audioSeconds > 0 ? audioSeconds : 0;
    // With a minimum of 60 s and 2 s per audio second, for instance, 100 s of audio would get 200
    // s and 10 s of audio would get 60 s.
    if (pace == FileTranscriptionPace::File)
        return {std::max(policy.minWhisperDeadlineSeconds, policy.whisperSecondsPerAudioSecond * a), std::nullopt};
    if (engine == STTEngine::Parakeet)
        return {std::max(dictationPolicy.minWhisperDeadlineSeconds, dictationPolicy.whisperSecondsPerAudioSecond * a),
                std::nullopt};
    const WhisperWatchdog &watchdog = dictationPolicy.whisperWatchdog;
    return {watchdog.ceilingSeconds(a), ProgressWatch {watchdog.stallSeconds, watchdog.pollSeconds}};
}

FileTranscriptionEngine::Readiness OneShotFileTranscriptionEngine::prepare()
{
    // Forgotten before anything can fail: after an early return below, recognize() answers noModel
    // instead of running the model of an earlier call.
    m_model.reset();
    const ModelResolution resolution = m_deps.modelProvider();
    if (std::holds_alternative<ModelResolution::NotChosen>(resolution.value))
        return {Readiness::Kind::ModelNotChosen, {}};
    if (const auto *missing = std::get_if<ModelResolution::Missing>(&resolution.value))
        return {Readiness::Kind::ModelMissing, missing->id.displayName()};
    const ResolvedTranscriptionModel model = *resolution.model();
    // The files are looked at again although the model was resolved; a folder in the place of a
    // file counts as missing too.
    if (!model.missingFiles([](const QString &path) { return QFileInfo(path).isFile(); }).isEmpty())
        return {Readiness::Kind::ModelMissing, model.describedForLog()};
    const STTBinaries binaries = m_deps.binariesProvider ? m_deps.binariesProvider() : STTBinaries {};
    const auto program = model.engine() == STTEngine::Parakeet ? binaries.parakeet : binaries.whisper;
    if (!program)
        return {Readiness::Kind::EngineUnavailable, {}};
    // Stored together and only after the last check, so m_program belongs to the engine of
    // m_model.
    m_model = model;
    m_program = *program;
    return {Readiness::Kind::Ready, modelName(model)};
}

void OneShotFileTranscriptionEngine::recognize(const QString &wavPath, double audioSeconds, FileTranscriptionPace pace,
                                               std::function<void(DictationStopOutcome)> done)
{
    // Here `done` runs before recognize() returns; on the other path it runs later, from the main
    // queue.
    if (!m_model) {
        done(DictationStopOutcome::noModel());
        return;
    }
    // Everything the job uses is copied into locals, so its [=] captures no `this` and it may
    // outlive the engine. A setting changed during the run has no effect on it.
    const ResolvedTranscriptionModel model = *m_model;
    const Limits limits = OneShotFileTranscriptionEngine::limits(pace, model.engine(), audioSeconds, m_deps.policy,
                                                                 m_deps.dictationPolicy);
    const STTLanguage language = m_deps.languageProvider();
    const WhisperHint plan = BuiltInLanguageHint::plan(m_deps.hintProvider ? m_deps.hintProvider() : QStringList(),
                                                       model.whisperModelID(), language,
                                                       m_deps.builtInHintProvider && m_deps.builtInHintProvider());
    const DictationTidy cleanup = m_deps.cleanupProvider ? m_deps.cleanupProvider() : DictationTidy();
    const QString program = m_program;
    const QString temporary = m_deps.temporaryDirectory;
    platform::MainQueue *queue = m_deps.mainQueue;
    std::weak_ptr<bool> alive = m_alive;
    auto job = [=] {
        DictationStopOutcome outcome = DictationStopOutcome::engineFailure();
        if (const auto files = model.parakeetFiles()) {
            outcome = runParakeet(program, *files, wavPath, limits.deadlineSeconds, temporary);
        } else {
            WhisperRunRequest request;
            request.binary = program;
            request.modelPath = model.whisperFile().value_or(QString());
            // The Whisper run removes the decoded file when it ends; the
            // transcriber's own removal afterwards finds nothing left.
            request.wavPath = wavPath;
            request.language = language;
            request.deadlineSeconds = limits.deadlineSeconds;
            request.prompt = plan.prompt();
            request.builtInHintSent = plan.builtInSent;
            request.progress = limits.progress;
            outcome = runWhisper(request).outcome;
        }
        // Silence and failures pass through untouched. The clean-up runs on the job's thread, not
        // the main one.
        if (const std::optional<QString> text = outcome.text(); text && cleanup)
            outcome = DictationStopOutcome::transcript(cleanup(*text));
        queue->post([alive, done, outcome] {
            if (!alive.expired())
                done(outcome);
        });
    };
    if (m_deps.background)
        m_deps.background(std::move(job));
    else
        m_queue->async(std::move(job));
}

} // namespace ferrick::stt

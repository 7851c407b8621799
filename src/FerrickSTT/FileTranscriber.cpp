/*
 * Takes one media file from its path to a transcript or a worded failure. transcribe() asks the
 * engine whether it is ready, decodes on a serial worker queue, then returns to the main queue to
 * start recognition and report the end. The worker holds the cancel flag by shared pointer and the
 * object's life by weak pointer, so a late callback can tell that the transcriber is gone. The
 * temporary WAV is removed here, not by the engine.
 */
#include "FerrickSTT/FileTranscriber.h"

#include "Platform/MainQueue.h"
#include "Platform/SerialQueue.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace ferrick::stt {

QString FileTranscriber::hoursAndMinutes(double seconds)
{
    // Rounds to whole seconds before choosing the unit, so 59.6 becomes 60 and reads "1 min". A
    // non-finite length counts as 0, since llround has no defined result for it.
    const long long s = std::llround(std::isfinite(seconds) ? seconds : 0.0);
    if (s < 60)
        return QStringLiteral("%1 s").arg(s);
    if (s < 3600)
        return QStringLiteral("%1 min").arg(s / 60);
    const long long h = s / 3600;
    const long long r = s % 3600;
    // Leftover seconds are dropped: 3630 reads "1 h", while 11100 leaves 300 and reads "3 h 5
    // min".
    if (r < 60)
        return QStringLiteral("%1 h").arg(h);
    return QStringLiteral("%1 h %2 min").arg(h).arg(r / 60);
}

QString FileTranscriber::Failure::message() const
{
    using DK = AudioFileDecoder::Failure::Kind;
    // Each kind but Decode is worded in this switch. Decode leaves it for the second one, the only
    // place where the decoder's own failure is read.
    switch (kind) {
    case Kind::ModelMissing:
        return QStringLiteral("The ") + modelName
            + QStringLiteral(" model is no longer on this computer. Download it again in Settings, or pick another one.");
    case Kind::EngineUnavailable:
        return QStringLiteral("This build shipped without the speech engine, so it cannot transcribe.");
    case Kind::ModelUnavailable:
        return QStringLiteral("No speech model is downloaded yet. Download one in Settings, then try again.");
    case Kind::NoSpeech:
        return QStringLiteral("No speech in this file.");
    case Kind::ModelNotLoaded:
        return QStringLiteral("The speech engine could not load the ") + modelName
            + QStringLiteral(" model; its file may be damaged. Remove it and download it again in Settings, or pick "
                             "another one.");
    case Kind::EngineFailed:
        return QStringLiteral("The speech engine stopped before it finished this file. Try again, or pick another "
                              "model in Settings.");
    case Kind::Decode:
        break;
    }
    switch (decode.kind) {
    case DK::CannotRead:
        return QStringLiteral("This computer cannot read this file. Convert it to MP3, M4A, WAV or FLAC and try again.");
    case DK::TooLong:
        // A length of 12000 s against a limit of 10800 s reads "3 h 20 min long; the limit is 3
        // h".
        return QStringLiteral("This file is ") + hoursAndMinutes(decode.seconds) + QStringLiteral(" long; the limit is ")
            + hoursAndMinutes(decode.limit) + QStringLiteral(".");
    case DK::NoAudioTrack:
        return QStringLiteral("There is no audio in this file.");
    case DK::NoAudio:
        return QStringLiteral("This file is empty.");
    case DK::CannotWrite:
        return QStringLiteral("There was no room to decode this file.");
    case DK::Cancelled:
        break;
    }
    return QStringLiteral("Cancelled.");
}

FileTranscriber::Failure FileTranscriber::failureAfter(const DictationStopOutcome &outcome, const QString &modelName)
{
    // Silence is the only end that says the file holds no speech: a model that
    // would not load or an engine that failed must not read as an empty file.
    if (outcome.isModelNotLoaded())
        return {Failure::Kind::ModelNotLoaded, modelName, {}};
    // Must come after the model check: a model that did not load is also an EngineFailure and
    // would otherwise get the general message.
    if (std::holds_alternative<DictationStopOutcome::EngineFailure>(outcome.value))
        return {Failure::Kind::EngineFailed, modelName, {}};
    if (std::holds_alternative<DictationStopOutcome::NoModel>(outcome.value))
        return {Failure::Kind::ModelUnavailable, {}, {}};
    // Silence ends here, and so would a transcript; transcribe() therefore asks for a failure only
    // once text() has given none.
    return {Failure::Kind::NoSpeech, {}, {}};
}

// The main queue is kept by reference and its address is handed to the worker, so it must outlive
// both this object and its pending decode.
FileTranscriber::FileTranscriber(FileTranscriptionPolicy policy, std::shared_ptr<FileTranscriptionEngine> engine,
                                 platform::MainQueue &mainQueue, QString temporaryDirectory)
    : m_policy(policy)
    , m_engine(std::move(engine))
    , m_mainQueue(mainQueue)
    , m_temporaryDirectory(std::move(temporaryDirectory))
    , m_log(QStringLiteral("app.ferrick"), QStringLiteral("FileTranscriber"))
    , m_decoding(std::make_unique<platform::SerialQueue>(QStringLiteral("file-decoding")))
{
}

FileTranscriber::~FileTranscriber()
{
    *m_alive = false;
    // Raised before the queue is dropped, so a decode still running is told to stop at its next
    // check. The worker shares ownership of the flag and can read it after this object is gone.
    m_cancelled = true;
    m_decoding.reset();
}

void FileTranscriber::transcribe(const QString &path, FileTranscriptionPace pace, std::function<void(Stage)> onStage,
                                 std::function<void(Result)> done)
{
    const FileTranscriptionEngine::Readiness ready = m_engine->prepare();
    using RK = FileTranscriptionEngine::Readiness::Kind;
    // These failures call `done` before transcribe() returns and leave m_running as it was, so a
    // caller must be ready for an immediate answer.
    switch (ready.kind) {
    case RK::ModelMissing:
        done(Failure{Failure::Kind::ModelMissing, ready.modelName, {}});
        return;
    case RK::ModelNotChosen:
        done(Failure{Failure::Kind::ModelUnavailable, {}, {}});
        return;
    case RK::EngineUnavailable:
        done(Failure{Failure::Kind::EngineUnavailable, {}, {}});
        return;
    case RK::Ready:
        break;
    }
    m_running = true;
    // m_cancelled refers to the atomic that m_cancelFlag owns; without this reset a cancel of an
    // earlier run would still be set for the new one.
    m_cancelled = false;
    // The worker uses these local copies and touches no member, because the object may be
    // destroyed while a decode runs.
    std::weak_ptr<bool> alive = m_alive;
    auto cancelFlag = m_cancelFlag;
    platform::MainQueue *queue = &m_mainQueue;
    const double maxSeconds = m_policy.maxSeconds;
    const QString temporary = m_temporaryDirectory;
    m_decoding->async([=, this] {
        const auto result = AudioFileDecoder::decodeTo16kMonoWav(
            path, maxSeconds, [cancelFlag] { return cancelFlag->load(); },
            [queue, alive, onStage](double seconds) {
                // Progress arrives on the worker and is posted, so `onStage` runs on the main
                // thread, and only while the object lives.
                if (onStage)
                    queue->post([alive, onStage, seconds] {
                        if (!alive.expired())
                            onStage(Stage{Stage::Kind::Decoding, seconds});
                    });
            },
            temporary);
        queue->post([=, this] {
            // With the transcriber gone, no later step would delete a finished WAV, so it goes
            // here and `done` is not called.
            if (alive.expired()) {
                if (const auto *d = std::get_if<AudioFileDecoder::Decoded>(&result))
                    QFile::remove(d->wavPath);
                return;
            }
            if (const auto *failure = std::get_if<AudioFileDecoder::Failure>(&result)) {
                // Cleared before `done`, so that a callback which starts the next run does not
                // have its running state overwritten.
                m_running = false;
                done(Failure{Failure::Kind::Decode, {}, *failure});
                return;
            }
            const auto decoded = std::get<AudioFileDecoder::Decoded>(result);
            // The length comes from the decoded frames: at 16 kHz, 480000 frames make 30 s.
            const double audioSeconds = double(decoded.frameCount) / AudioFileDecoder::targetSampleRate;
            if (onStage)
                onStage(Stage{Stage::Kind::Transcribing, audioSeconds});
            const QString name = QFileInfo(path).fileName();
            // The model name is captured from the readiness answer, so a failure names the model
            // this run was prepared with.
            m_engine->recognize(decoded.wavPath, audioSeconds, pace,
                                [this, alive, decoded, audioSeconds, name, model = ready.modelName,
                                 done](const DictationStopOutcome &outcome) {
                                    // Comes before the life check so that the WAV is removed
                                    // however the run ended, even if the transcriber is gone.
                                    QFile::remove(decoded.wavPath);
                                    if (alive.expired())
                                        return;
                                    m_running = false;
                                    if (const std::optional<QString> text = outcome.text()) {
                                        done(Transcript{*text, audioSeconds, name});
                                        return;
                                    }
                                    const Failure failure = failureAfter(outcome, model);
                                    // Passing both strings to one arg() call fills the places in a
                                    // single pass, so a "%2" in a file name stays literal.
                                    m_log.info(QStringLiteral("%1: %2").arg(name, failure.message()));
                                    done(failure);
                                });
        });
    });
}

} // namespace ferrick::stt

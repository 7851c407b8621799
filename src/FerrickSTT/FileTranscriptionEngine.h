#pragma once

#include "FerrickSTT/DictationStopOutcome.h"

#include <QString>

#include <functional>
#include <optional>

namespace ferrick::stt {

/// How a file is paced: a file a person chose, or a kept dictation recording.
enum class FileTranscriptionPace { File, Dictation };

/// The engine side of file transcription: model resolution and the one-shot
/// recogniser. The file transcriber decodes; this recognises. Main thread.
class FileTranscriptionEngine
{
public:
    struct Readiness {
        enum class Kind { Ready, ModelMissing, ModelNotChosen, EngineUnavailable };
        Kind kind = Kind::Ready;
        /// ModelMissing and Ready: the model's name as people read it.
        QString modelName;
    };

    virtual ~FileTranscriptionEngine() = default;

    /// Resolves the chosen model, checks its files and the one-shot program.
    virtual Readiness prepare() = 0;

    /// Recognises the 16 kHz mono WAV at `wavPath` (`audioSeconds` long) with the
    /// deadline rules of `pace`, off the main thread, and calls `done` once on
    /// the main thread with how the run ended: the (cleaned) text, silence, no
    /// prepared model, or an engine failure (marked when the model could not be
    /// loaded). The WAV stays the caller's.
    virtual void recognize(const QString &wavPath, double audioSeconds, FileTranscriptionPace pace,
                           std::function<void(DictationStopOutcome outcome)> done) = 0;
};

} // namespace ferrick::stt

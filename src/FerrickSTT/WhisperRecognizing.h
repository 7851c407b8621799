#pragma once

#include "FerrickSTT/DictationStopOutcome.h"

#include <QString>

#include <optional>
#include <variant>

namespace ferrick::stt {

/// What the resident Whisper engine answered for one recording.
struct WhisperResidentResult {
    struct Answer {
        EngineRun run;
        bool operator==(const Answer &) const = default;
    };
    struct Unavailable {
        QString reason;
        bool operator==(const Unavailable &) const = default;
    };
    struct TimedOut {
        bool operator==(const TimedOut &) const = default;
    };
    std::variant<Answer, Unavailable, TimedOut> value;

    static WhisperResidentResult answer(EngineRun run) { return {Answer {std::move(run)}}; }
    static WhisperResidentResult unavailable(QString reason) { return {Unavailable {std::move(reason)}}; }
    static WhisperResidentResult timedOut() { return {TimedOut {}}; }

    bool operator==(const WhisperResidentResult &) const = default;
};

/// A Whisper engine that keeps its model loaded between recordings. The calls
/// block their caller until the engine's own queue has answered: never call
/// them on the main thread.
class WhisperRecognizing
{
public:
    virtual ~WhisperRecognizing() = default;

    virtual WhisperResidentResult transcribe(const QString &wavPath, const STTLanguage &language,
                                             const std::optional<QString> &prompt, double audioSeconds) = 0;
    /// Starts the engine and lets it answer one second of silence.
    virtual void warmUp() = 0;
    /// warmUp(), also checking an engine that is already running.
    virtual void refreshAfterSleep() = 0;
    /// Lets the running engine go at once; callable from any thread.
    virtual void shutdown() = 0;
};

} // namespace ferrick::stt

#pragma once

#include "FerrickSTT/DictationStopOutcome.h"

#include <functional>

namespace ferrick::stt {

/// What the speech controller drives: one dictation at a time. Every member is
/// used on the main thread.
class SpeechTranscribing
{
public:
    using Completion = std::function<void(DictationStopOutcome)>;

    virtual ~SpeechTranscribing() = default;

    /// Begins a dictation and returns at once; the capture may start later.
    /// A capture that cannot start, or starts and hears nothing, is reported
    /// only through the capture-failure callback.
    virtual void startCapture() = 0;
    /// Ends the dictation; `completion` runs exactly once, on the main thread,
    /// possibly much later (never for a cancelled dictation).
    virtual void stopCapture(Completion completion) = 0;
    /// Ends the dictation and throws everything away; no outcome follows.
    virtual void cancelCapture() = 0;
    /// Replaces the capture-failure callback (main thread, no arguments).
    virtual void setOnCaptureFailed(std::function<void()> callback) = 0;
};

} // namespace ferrick::stt

/*
 * Runs a dictation as a small state machine: status goes from Idle through Recording and
 * Transcribing back to Idle, passing through Failed when no text came out. The public calls check
 * the status first, so a stray or repeated call has no effect. The transcriber answers through
 * closures that reach the controller by a weak handle.
 */
#include "FerrickSTT/SpeechController.h"

namespace ferrick::stt {

SpeechController::SpeechController(std::shared_ptr<SpeechTranscribing> transcriber)
    : m_transcriber(std::move(transcriber))
    , m_self(std::make_shared<SpeechController *>(this))
{
    // Locking keeps only the handle alive, not the controller, so this relies on the callback and
    // the destructor running on the same thread.
    m_transcriber->setOnCaptureFailed([weak = std::weak_ptr<SpeechController *>(m_self)] {
        if (auto self = weak.lock())
            (*self)->captureFailed();
    });
}

SpeechController::~SpeechController()
{
    // Closures handed to the transcriber hold only this weak handle; once it is
    // gone an outcome or a failure that arrives later is dropped.
    m_self.reset();
}

void SpeechController::startRecording()
{
    if (status.value() != STTStatus::Idle)
        return;
    status.set(STTStatus::Recording);
    if (onRecordingChanged)
        onRecordingChanged(true);
    // Status is already Recording here, so a failure reported from inside this call still passes
    // the check in captureFailed().
    m_transcriber->startCapture();
}

void SpeechController::stopRecording()
{
    if (status.value() != STTStatus::Recording)
        return;
    status.set(STTStatus::Transcribing);
    if (onRecordingChanged)
        onRecordingChanged(false);
    m_transcriber->stopCapture([weak = std::weak_ptr<SpeechController *>(m_self)](DictationStopOutcome outcome) {
        if (auto self = weak.lock())
            (*self)->deliver(outcome);
    });
}

void SpeechController::cancelRecording()
{
    if (status.value() != STTStatus::Recording)
        return;
    // The capture is cancelled before the status turns Idle; otherwise an observer that starts a
    // new dictation on Idle would have that one cancelled.
    m_transcriber->cancelCapture();
    status.set(STTStatus::Idle);
    if (onRecordingChanged)
        onRecordingChanged(false);
}

void SpeechController::captureFailed()
{
    // Once the dictation was stopped or cancelled, a late capture failure changes nothing.
    if (status.value() != STTStatus::Recording)
        return;
    status.set(STTStatus::Failed);
    status.set(STTStatus::Idle);
    if (onRecordingChanged)
        onRecordingChanged(false);
}

void SpeechController::fail(const std::function<void()> &callback)
{
    status.set(STTStatus::Failed);
    // The callback runs while the status is still Failed, so a startRecording() made from inside
    // it is ignored.
    if (callback)
        callback();
    status.set(STTStatus::Idle);
}

void SpeechController::deliver(const DictationStopOutcome &outcome)
{
    std::visit(
        [this](const auto &value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, DictationStopOutcome::Transcript>) {
                if (value.text.isEmpty()) {
                    fail(onDictationEmpty);
                    return;
                }
                lastTranscript.set(value.text);
                if (onTranscriptReady)
                    onTranscriptReady(value.text);
                status.set(STTStatus::Idle);
            } else if constexpr (std::is_same_v<T, DictationStopOutcome::Silence>) {
                fail(onDictationEmpty);
            } else if constexpr (std::is_same_v<T, DictationStopOutcome::NoModel>) {
                fail(onDictationNoModel);
            } else {
                // Any other alternative lands here, so a newly added outcome would count as an
                // engine failure until it gets its own branch.
                fail(onDictationEngineFailure);
            }
        },
        outcome.value);
}

} // namespace ferrick::stt

#pragma once

#include "FerrickCore/Observable.h"
#include "FerrickSTT/STTStatus.h"
#include "FerrickSTT/SpeechTranscribing.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::stt {

/// The face of dictation towards the rest of the application: starts, stops
/// and cancels the one dictation through its transcriber, owns the status that
/// the status item, the strip and the menu observe, and turns each stop outcome
/// into exactly one callback. Main thread only. Calls in a status that does not
/// allow them are ignored.
class SpeechController final
{
public:
    /// Takes the transcriber for the controller's life and installs its
    /// capture-failure callback (replacing any earlier one).
    explicit SpeechController(std::shared_ptr<SpeechTranscribing> transcriber);
    ~SpeechController();
    SpeechController(const SpeechController &) = delete;
    SpeechController &operator=(const SpeechController &) = delete;

    core::Observable<STTStatus> status {STTStatus::Idle};
    /// The text of the last successful dictation.
    core::Observable<std::optional<QString>> lastTranscript;

    std::function<void(const QString &)> onTranscriptReady;
    std::function<void(bool)> onRecordingChanged;
    std::function<void()> onDictationEmpty;
    std::function<void()> onDictationNoModel;
    std::function<void()> onDictationEngineFailure;

    bool isRecording() const { return status.value() == STTStatus::Recording; }
    SpeechTranscribing &transcriber() const { return *m_transcriber; }

    /// Idle only: status recording, onRecordingChanged(true), then the capture.
    void startRecording();
    /// Recording only: status transcribing, onRecordingChanged(false), then the
    /// stop; its outcome arrives later (dropped if the controller is gone).
    void stopRecording();
    /// Recording only: the capture is thrown away, status idle.
    void cancelRecording();

private:
    void captureFailed();
    void deliver(const DictationStopOutcome &outcome);
    void fail(const std::function<void()> &callback);

    std::shared_ptr<SpeechTranscribing> m_transcriber;
    std::shared_ptr<SpeechController *> m_self;
};

} // namespace ferrick::stt

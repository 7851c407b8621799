#pragma once

namespace ferrick::stt {

/// Pauses playback while a dictation records and resumes it afterwards only
/// when the dictation paused it and it is not playing again.
struct DictationMediaPause {
    enum class Action { Pause, Resume, Nothing };

    bool pausedByUs = false;

    Action recordingStarted(bool enabled, bool isPlaying);
    Action recordingStopped(bool isPlaying);

    friend bool operator==(const DictationMediaPause &, const DictationMediaPause &) = default;
};

} // namespace ferrick::stt

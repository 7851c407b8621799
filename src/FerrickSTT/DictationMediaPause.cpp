/*
 * Tracks across one recording whether playback was paused on its behalf; a start must come before
 * the stop that reads the flag.
 */
#include "FerrickSTT/DictationMediaPause.h"

namespace ferrick::stt {

DictationMediaPause::Action DictationMediaPause::recordingStarted(bool enabled, bool isPlaying)
{
    pausedByUs = enabled && isPlaying;
    return pausedByUs ? Action::Pause : Action::Nothing;
}

DictationMediaPause::Action DictationMediaPause::recordingStopped(bool isPlaying)
{
    const bool paused = pausedByUs;
    // Cleared at once, so a second stop yields Nothing.
    pausedByUs = false;
    return paused && !isPlaying ? Action::Resume : Action::Nothing;
}

} // namespace ferrick::stt

#pragma once

#include "FerrickHub/ModuleActivity.h"

namespace ferrick::update {

/// What is going on that an update's relaunch could interrupt.
struct UpdateActivity {
    hub::ModuleActivity modules;
    /// A dictation stopped recording and its text is not ready yet.
    bool dictationTranscribing = false;
    bool focusTimerPaused = false;
    /// A keep-awake session is active.
    bool keepAwakeOn = false;

    friend bool operator==(const UpdateActivity &, const UpdateActivity &) = default;
};

} // namespace ferrick::update

#pragma once

namespace ferrick::hub {

/// A snapshot of what is running now that switching a module off would stop.
struct ModuleActivity {
    bool dictationRecording = false;
    bool fileTranscribing = false;
    bool focusTimerRunning = false;

    friend bool operator==(const ModuleActivity &, const ModuleActivity &) = default;
};

} // namespace ferrick::hub

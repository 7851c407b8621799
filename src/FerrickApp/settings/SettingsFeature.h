#pragma once

#include "FerrickCore/HotkeyArrivalCheck.h"
#include "FerrickCore/HotkeyRecordingState.h"

#include <memory>
#include "FerrickCore/LoginItemControlling.h"

namespace ferrick::platform {
class ChordOwnershipProbe;
class ShortcutKeyCapture;
} // namespace ferrick::platform

namespace ferrick::app {

/// What the settings page needs beyond the settings objects the delegate
/// already holds: the count of listening shortcut recorders, their key
/// capture and chord-ownership question, the launch-at-login control, and the
/// arrival check of each recordable shortcut (a recorder begins it after a
/// chord was recorded; the shortcut's handler reports each press to it).
/// Built by the delegate's "settings page" launch step; any member may be
/// absent when its service is not offered.
struct SettingsFeature {
    core::HotkeyRecordingState recording;
    std::unique_ptr<platform::ShortcutKeyCapture> keyCapture;
    std::unique_ptr<platform::ChordOwnershipProbe> ownership;
    std::unique_ptr<core::LoginItemControlling> loginItem;
    std::unique_ptr<core::HotkeyArrivalCheck> clipboardArrival;
    std::unique_ptr<core::HotkeyArrivalCheck> notesArrival;
    std::unique_ptr<core::HotkeyArrivalCheck> dictationArrival;

    SettingsFeature();
    ~SettingsFeature();
};

} // namespace ferrick::app

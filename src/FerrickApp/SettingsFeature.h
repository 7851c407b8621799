#pragma once

#include "FerrickCore/HotkeyRecordingState.h"

#include <memory>

namespace ferrick::platform {
class ChordOwnershipProbe;
class ShortcutKeyCapture;
} // namespace ferrick::platform

namespace ferrick::app {

class LoginItemControlling;

/// What the settings page needs beyond the settings objects the delegate
/// already holds: the count of listening shortcut recorders, their key
/// capture and chord-ownership question, and the launch-at-login control.
/// Built by the delegate's "settings page" launch step; any member may be
/// absent when its service is not offered.
struct SettingsFeature {
    core::HotkeyRecordingState recording;
    std::unique_ptr<platform::ShortcutKeyCapture> keyCapture;
    std::unique_ptr<platform::ChordOwnershipProbe> ownership;
    std::unique_ptr<LoginItemControlling> loginItem;

    SettingsFeature();
    ~SettingsFeature();
};

} // namespace ferrick::app

#pragma once

#include "FerrickCore/HotkeyArrivalCheck.h"
#include "FerrickCore/HotkeyRecordingState.h"
#include "FerrickSettings/ShortcutRecorderSetup.h"

#include <functional>
#include <memory>
#include "FerrickCore/LoginItemControlling.h"

namespace ferrick::core {
class HotkeyRouter;
}
namespace ferrick::platform {
class ChordOwnershipProbe;
class MainQueue;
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

/// What a shortcut recorder anywhere in the process is handed: the count,
/// key capture and ownership probe of `feature` (null: no recorder listens),
/// the main queue, and the hotkey router that `router` returns at each call
/// (null: nothing to tell), whose swallowing a listening recorder suspends
/// and which routes no press the recorder took.
settings::HotkeyRecorderServices recorderServices(SettingsFeature *feature, platform::MainQueue &mainQueue,
                                                  std::function<core::HotkeyRouter *()> router);

} // namespace ferrick::app

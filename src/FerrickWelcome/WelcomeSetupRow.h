#pragma once

#include "FerrickPermissions/PermissionKind.h"

#include <QString>

#include <optional>
#include <vector>

namespace ferrick::welcome {

/// One thing the enabled modules need before they work: a privacy grant or the
/// on-device speech model.
enum class WelcomeSetupRow { Accessibility, Microphone, SpeechModel, Calendar, ScreenRecording };

/// Where a setup row stands.
enum class SetupRowState {
    Idle,        ///< not on, nothing under way; the row offers its action
    Waiting,     ///< a request is under way
    On,          ///< granted, or the speech model is ready
    Off,         ///< refused; only Settings can change it
    Stuck,       ///< Accessibility was asked for 20 s or more ago and is still not granted
    NeedsReopen, ///< the grant takes effect only after Ondrel reopens
    Unavailable, ///< this system lacks what the grant stands for (no microphone at all); nothing to offer
};

/// All rows in their fixed order.
const std::vector<WelcomeSetupRow> &allWelcomeSetupRows();
/// "accessibility", "microphone", "speechModel", "calendar", "screenRecording".
QString rawValue(WelcomeSetupRow row);
/// The row's name in the welcome's texts ("Screen Recording", "Speech model", …).
QString displayName(WelcomeSetupRow row);
/// The grant a row asks for; none for the speech model, which is downloaded.
std::optional<permissions::PermissionKind> permissionKind(WelcomeSetupRow row);

} // namespace ferrick::welcome

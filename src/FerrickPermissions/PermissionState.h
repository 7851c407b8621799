#pragma once

#include <QString>

#include <optional>

namespace ferrick::permissions {

/// What is known about one grant.
enum class PermissionState {
    NotDetermined,          ///< not granted, and no refusal recorded
    Granted,                ///< in force
    Denied,                 ///< refused, or the facility is missing on this system
    GrantedPendingRelaunch, ///< accepted, in force after Ondrel restarts
    Unknown,                ///< cannot be read (AudioCapture)
};

/// The state's name in JSON and command-line answers ("notDetermined", …).
QString wireName(PermissionState state);
std::optional<PermissionState> permissionStateFromWireName(QStringView name);

} // namespace ferrick::permissions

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

/// Whether a grant is refused only because this system lacks what it stands
/// for (no capture device, no display): the checker reads a missing facility
/// as Denied, and nothing Ondrel offers can turn it on. Every place that shows
/// a grant reads it this way, so they all say "Unavailable" together.
bool isUnavailable(PermissionState state, bool facilityAvailable);
/// "Unavailable": what such a grant reads as.
QString unavailableLabel();

} // namespace ferrick::permissions

#pragma once

#include "FerrickPermissions/PermissionState.h"

namespace ferrick::permissions {

/// The three answers of an input-monitoring access check.
enum class InputMonitoringAccess { Granted, Denied, Unknown };

/// Granted → Granted, Denied → Denied, Unknown → NotDetermined.
constexpr PermissionState permissionState(InputMonitoringAccess access)
{
    switch (access) {
    case InputMonitoringAccess::Granted:
        return PermissionState::Granted;
    case InputMonitoringAccess::Denied:
        return PermissionState::Denied;
    case InputMonitoringAccess::Unknown:
        break;
    }
    return PermissionState::NotDetermined;
}

} // namespace ferrick::permissions

/*
 * Converts states to and from their wire names by walking one shared table, so both directions
 * agree. A state missing from it yields an empty string, and an unknown name yields none.
 */
#include "FerrickPermissions/PermissionState.h"

#include <array>
#include <utility>

namespace ferrick::permissions {

namespace {

// The count is fixed by hand: if it exceeded the rows, the leftover pairs would hold null names.
constexpr std::array<std::pair<PermissionState, const char16_t *>, 5> names = {{
    {PermissionState::NotDetermined, u"notDetermined"},
    {PermissionState::Granted, u"granted"},
    {PermissionState::Denied, u"denied"},
    {PermissionState::GrantedPendingRelaunch, u"grantedPendingRelaunch"},
    {PermissionState::Unknown, u"unknown"},
}};

} // namespace

QString wireName(PermissionState state)
{
    for (const auto &[value, name] : names)
        if (value == state)
            return QString::fromUtf16(name);
    return {};
}

std::optional<PermissionState> permissionStateFromWireName(QStringView name)
{
    for (const auto &[value, wire] : names)
        if (name == QStringView(wire))
            return value;
    return std::nullopt;
}

bool isUnavailable(PermissionState state, bool facilityAvailable)
{
    // Both conditions are needed: a NotDetermined or Granted state is not reported as unavailable
    // even when the facility is missing.
    return state == PermissionState::Denied && !facilityAvailable;
}

QString unavailableLabel()
{
    return QStringLiteral("Unavailable");
}

} // namespace ferrick::permissions

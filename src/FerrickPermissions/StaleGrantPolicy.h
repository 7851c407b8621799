#pragma once

#include "FerrickPermissions/PermissionKind.h"
#include "FerrickPermissions/PermissionState.h"

namespace ferrick::permissions {

namespace StaleGrantPolicy {
/// An Accessibility grant Ondrel once had and no longer has: the kind is
/// Accessibility, it reads NotDetermined and trust was seen before.
constexpr bool isStale(PermissionKind kind, PermissionState state, bool wasEverTrusted)
{
    return kind == PermissionKind::Accessibility && state == PermissionState::NotDetermined && wasEverTrusted;
}
} // namespace StaleGrantPolicy

/// Texts for a stale Accessibility grant. On this system the grant lives in
/// Ondrel's own permission settings, where it is allowed again with one button.
namespace StaleGrantCopy {
QString heading();
QString body();
QString pillLabel();
QString rowNote();
QString openSettingsButton();
QString doneButton();
QString alreadyOnLine();
} // namespace StaleGrantCopy

} // namespace ferrick::permissions

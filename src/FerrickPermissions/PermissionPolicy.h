#pragma once

#include "FerrickPermissions/PermissionKind.h"
#include "FerrickPermissions/PermissionState.h"

namespace ferrick::permissions {

/// What the coordinator does for a requested kind.
enum class PermissionAction {
    ProceedGranted,
    ShowPrePrompt,
    RequestSystem,
    RequestOptimistically,
    ShowDeniedGuidance,
    ShowRelaunchNeeded,
};

namespace PermissionPolicy {
/// A kind is explained once before its first request; a refused kind gets
/// guidance; an unreadable kind is explained once, then asked optimistically.
/// The kind does not enter the decision.
PermissionAction action(PermissionKind kind, PermissionState state, bool hasShownPrePrompt);
} // namespace PermissionPolicy

} // namespace ferrick::permissions

/*
 * Maps a state and the "already explained" flag to the next action, with no side effects. The flag
 * matters only for NotDetermined and Unknown: while it is false both give ShowPrePrompt, and once
 * true they give RequestSystem and RequestOptimistically.
 */
#include "FerrickPermissions/PermissionPolicy.h"

namespace ferrick::permissions::PermissionPolicy {

PermissionAction action(PermissionKind, PermissionState state, bool hasShownPrePrompt)
{
    switch (state) {
    case PermissionState::NotDetermined:
        return hasShownPrePrompt ? PermissionAction::RequestSystem : PermissionAction::ShowPrePrompt;
    case PermissionState::Granted:
        return PermissionAction::ProceedGranted;
    case PermissionState::Denied:
        return PermissionAction::ShowDeniedGuidance;
    case PermissionState::GrantedPendingRelaunch:
        return PermissionAction::ShowRelaunchNeeded;
    case PermissionState::Unknown:
        return hasShownPrePrompt ? PermissionAction::RequestOptimistically : PermissionAction::ShowPrePrompt;
    }
    // A value outside the enum leads to an explanation, not straight to a system request.
    return PermissionAction::ShowPrePrompt;
}

} // namespace ferrick::permissions::PermissionPolicy

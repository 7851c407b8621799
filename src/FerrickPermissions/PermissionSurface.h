#pragma once

#include "FerrickPermissions/PermissionKind.h"

namespace ferrick::permissions {

/// The explanation a host window shows; every case carries its kind.
struct PermissionSurface {
    enum class Case {
        PrePrompt,      ///< before the first request of a kind
        DeniedGuidance, ///< the kind is refused
        RelaunchNeeded, ///< granted, waits for a restart
        StaleGrant,     ///< the Accessibility grant went stale
    };
    Case surface;
    PermissionKind kind;

    static PermissionSurface prePrompt(PermissionKind k) { return {Case::PrePrompt, k}; }
    static PermissionSurface deniedGuidance(PermissionKind k) { return {Case::DeniedGuidance, k}; }
    static PermissionSurface relaunchNeeded(PermissionKind k) { return {Case::RelaunchNeeded, k}; }
    static PermissionSurface staleGrant(PermissionKind k) { return {Case::StaleGrant, k}; }

    /// "prePrompt", "deniedGuidance", "relaunchNeeded" or "staleGrant".
    QString name() const;

    friend bool operator==(const PermissionSurface &, const PermissionSurface &) = default;
};

} // namespace ferrick::permissions

#pragma once

#include "FerrickPermissions/Seams.h"

namespace ferrick::permissions {

class CapabilityProbing;
class ConsentStore;

/// Reads a grant from the consent store and the capability probes:
/// - Audio Recording: Unknown, nothing read.
/// - a missing facility: Denied (a restriction), whatever was answered;
/// - no answer: NotDetermined; a refusal: Denied;
/// - a grant: Granted, except a Screen Recording grant made after this
///   process started, which takes effect after a relaunch
///   (GrantedPendingRelaunch).
class LivePermissionChecker final : public PermissionChecking
{
public:
    /// `processStartedAt`: when this process started, seconds since 1970.
    LivePermissionChecker(const ConsentStore &store, const CapabilityProbing &probes, double processStartedAt);
    PermissionState state(PermissionKind kind) const override;

private:
    const ConsentStore &m_store;
    const CapabilityProbing &m_probes;
    double m_processStartedAt;
};

} // namespace ferrick::permissions

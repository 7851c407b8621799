/*
 * Works out a kind's state by a chain of early returns, reading the store and the probes afresh on
 * each call. The order of the checks decides which reason wins.
 */
#include "FerrickPermissions/LivePermissionChecker.h"

#include "FerrickPermissions/CapabilityProbing.h"
#include "FerrickPermissions/ConsentStore.h"

namespace ferrick::permissions {

LivePermissionChecker::LivePermissionChecker(const ConsentStore &store, const CapabilityProbing &probes,
                                             double processStartedAt)
    : m_store(store)
    , m_probes(probes)
    , m_processStartedAt(processStartedAt)
{
}

PermissionState LivePermissionChecker::state(PermissionKind kind) const
{
    if (!isPreflightable(kind))
        return PermissionState::Unknown;
    // Asked before the store, so a missing facility hides a stored grant without erasing it.
    if (!m_probes.isAvailable(kind))
        return PermissionState::Denied;
    const std::optional<ConsentRecord> record = m_store.record(kind);
    if (!record)
        return PermissionState::NotDetermined;
    if (record->answer == ConsentAnswer::Denied)
        return PermissionState::Denied;
    // With a start at 1000, a Screen Recording grant at 1000 or 1005 is pending and one at 990 is
    // Granted.
    if (requiresRelaunch(kind) && record->answeredAt >= m_processStartedAt)
        return PermissionState::GrantedPendingRelaunch;
    return PermissionState::Granted;
}

} // namespace ferrick::permissions

#pragma once

#include "FerrickPermissions/Seams.h"

#include <functional>

namespace ferrick::permissions {

class CapabilityProbing;
class ConsentPrompting;
class ConsentStore;

/// Asks for a grant with Ondrel's own dialog and stores the answer:
/// - Audio Recording: Unknown at once, nothing asked.
/// - a kind whose facility is missing: its state (Denied) at once, nothing asked.
/// - Allow: the grant is stored and the state read back (Granted, or
///   GrantedPendingRelaunch for Screen Recording).
/// - Deny: the refusal is stored; Denied.
/// - closed without an answer: the state as it was (nothing stored).
/// A store that cannot be written leaves the answer unrecorded: the state
/// read back is reported, never the answer that was lost.
/// The answer resolves the request itself: no polling, no time limit.
class LivePermissionRequester final : public PermissionRequesting
{
public:
    LivePermissionRequester(ConsentStore &store, const PermissionChecking &checker, const CapabilityProbing &probes,
                            ConsentPrompting &prompt, std::function<double()> now);
    void request(PermissionKind kind, Completion completion) override;

private:
    ConsentStore &m_store;
    const PermissionChecking &m_checker;
    const CapabilityProbing &m_probes;
    ConsentPrompting &m_prompt;
    std::function<double()> m_now;
};

} // namespace ferrick::permissions

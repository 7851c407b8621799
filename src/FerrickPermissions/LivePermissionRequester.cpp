/*
 * Turns a dialog answer into a stored record, then reports what the checker makes of it. The
 * completion may run before request() returns, so callers must have their own state ready first.
 */
#include "FerrickPermissions/LivePermissionRequester.h"

#include "FerrickPermissions/CapabilityProbing.h"
#include "FerrickPermissions/ConsentPrompting.h"
#include "FerrickPermissions/ConsentStore.h"

namespace ferrick::permissions {

LivePermissionRequester::LivePermissionRequester(ConsentStore &store, const PermissionChecking &checker,
                                                 const CapabilityProbing &probes, ConsentPrompting &prompt,
                                                 std::function<double()> now)
    : m_store(store)
    , m_checker(checker)
    , m_probes(probes)
    , m_prompt(prompt)
    , m_now(std::move(now))
{
}

void LivePermissionRequester::request(PermissionKind kind, Completion completion)
{
    if (!isPreflightable(kind)) {
        completion(PermissionState::Unknown);
        return;
    }
    if (!m_probes.isAvailable(kind)) {
        completion(m_checker.state(kind));
        return;
    }
    // The callback uses this object's members, so the requester has to outlive an open question.
    // m_now() runs when the answer arrives, not when the dialog opens, which is the time the
    // checker compares with the process start.
    m_prompt.ask(kind, [this, kind, completion = std::move(completion)](ConsentPromptAnswer answer) {
        switch (answer) {
        case ConsentPromptAnswer::Allow:
            m_store.setAnswer(kind, ConsentAnswer::Granted, m_now());
            break;
        case ConsentPromptAnswer::Deny:
            m_store.setAnswer(kind, ConsentAnswer::Denied, m_now());
            break;
        case ConsentPromptAnswer::Dismissed:
            break;
        }
        completion(m_checker.state(kind));
    });
}

} // namespace ferrick::permissions

/*
 * Folds the results of several paste checks into one verdict, which also decides whether the
 * clipboard may be restored.
 */
#include "FerrickSTT/PasteVerificationTracker.h"

namespace ferrick::stt {

PasteVerificationTracker::PasteVerificationTracker(int totalChecks)
    : m_totalChecks(totalChecks)
{
}

void PasteVerificationTracker::recordCheck(bool confirmed, bool readable)
{
    if (m_state == PasteVerificationState::Confirmed)
        return;
    ++m_checksRun;
    if (readable)
        m_anyCheckWasReadable = true;
    // With three checks, unreadable, readable without the text, unreadable ends as Failed, because
    // one readable look is enough.
    if (confirmed)
        m_state = PasteVerificationState::Confirmed;
    else if (m_checksRun >= m_totalChecks)
        m_state = m_anyCheckWasReadable ? PasteVerificationState::Failed : PasteVerificationState::Unverifiable;
}

bool PasteVerificationTracker::allowsClipboardRestore() const
{
    return m_state == PasteVerificationState::Confirmed || m_state == PasteVerificationState::Unverifiable;
}

} // namespace ferrick::stt

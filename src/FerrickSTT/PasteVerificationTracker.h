#pragma once

#include "FerrickSTT/PasteVerificationState.h"

namespace ferrick::stt {

/// The verdict over the checks of one keystroke paste: confirmed at the first
/// check that sees the text; after the last check without it, failed when the
/// field was readable at least once and unverifiable when it never was.
/// Confirmed is final. Main thread.
class PasteVerificationTracker
{
public:
    explicit PasteVerificationTracker(int totalChecks);

    void recordCheck(bool confirmed, bool readable);

    PasteVerificationState state() const { return m_state; }
    int checksRun() const { return m_checksRun; }
    bool anyCheckWasReadable() const { return m_anyCheckWasReadable; }
    int totalChecks() const { return m_totalChecks; }
    /// Confirmed or unverifiable: the person's clipboard may be put back.
    bool allowsClipboardRestore() const;

private:
    PasteVerificationState m_state = PasteVerificationState::Pending;
    int m_checksRun = 0;
    bool m_anyCheckWasReadable = false;
    int m_totalChecks;
};

} // namespace ferrick::stt

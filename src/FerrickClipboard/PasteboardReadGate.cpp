/*
 * Keeps the process-wide gate and its bookkeeping. The flag and counter have their own lock, so
 * isHeld() and acquisitions() answer at once even while a body runs under the main lock.
 */
#include "FerrickClipboard/PasteboardReadGate.h"

namespace ferrick::clipboard {

PasteboardReadGate &PasteboardReadGate::shared()
{
    static PasteboardReadGate gate;
    return gate;
}

PasteboardReadGate::Held::Held(PasteboardReadGate &g)
    : gate(g)
{
    std::lock_guard guard(gate.m_stateLock);
    gate.m_held = true;
    ++gate.m_entryCount;
}

PasteboardReadGate::Held::~Held()
{
    // Runs before withLock releases m_lock, so it cannot clear the next holder's flag.
    std::lock_guard guard(gate.m_stateLock);
    gate.m_held = false;
}

bool PasteboardReadGate::isHeld() const
{
    std::lock_guard guard(m_stateLock);
    return m_held;
}

long long PasteboardReadGate::acquisitions() const
{
    std::lock_guard guard(m_stateLock);
    return m_entryCount;
}

} // namespace ferrick::clipboard

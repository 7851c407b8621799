#include "Platform/OwnKeyboardHolds.h"

namespace ferrick::platform {

OwnKeyboardHolds &OwnKeyboardHolds::process()
{
    static OwnKeyboardHolds holds;
    return holds;
}

void OwnKeyboardHolds::begin()
{
    ++m_count;
    ++m_changes;
}

void OwnKeyboardHolds::end()
{
    // Counted as a change before it is let go: a reader that sees no hold
    // also sees that one ended since it last looked.
    ++m_changes;
    --m_count;
}

void OwnKeyboardHold::set(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    if (held)
        m_holds.begin();
    else
        m_holds.end();
}

} // namespace ferrick::platform

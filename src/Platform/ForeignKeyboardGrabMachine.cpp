/*
 * Remembers each press the recorder saw without a grab delivering it, and concludes that the
 * keyboard is held elsewhere once such a key is released still undelivered.
 */
#include "Platform/ForeignKeyboardGrabMachine.h"

namespace ferrick::platform {

void ForeignKeyboardGrabMachine::grabsChanging()
{
    m_settled = false;
    // Presses kept under the old grabs are forgotten, so their releases return false and cannot
    // set m_heldElsewhere.
    m_kept.clear();
}

void ForeignKeyboardGrabMachine::grabsSettled(std::uint32_t serverTime)
{
    m_settled = true;
    m_changeTime = serverTime;
}

// Reading the unsigned difference as signed keeps the order right across the timestamp wrap: a
// change at 4294967290 and a press at 5 differ by 11, so the press is later and is kept.
bool ForeignKeyboardGrabMachine::keptPress(unsigned keycode, std::uint32_t serverTime)
{
    if (m_kept.contains(keycode))
        return true; // an auto-repeat of a kept press
    // A press stamped at the change itself may have been handled before it.
    if (!m_settled || std::int32_t(serverTime - m_changeTime) <= 0)
        return false;
    m_kept.emplace(keycode, serverTime);
    return true;
}

void ForeignKeyboardGrabMachine::deliveredPress(unsigned keycode)
{
    m_kept.erase(keycode);
    m_heldElsewhere = false;
}

bool ForeignKeyboardGrabMachine::release(unsigned keycode, bool pressArrivedMeanwhile)
{
    if (m_kept.erase(keycode) == 0)
        return false;
    if (pressArrivedMeanwhile)
        return false;
    m_heldElsewhere = true;
    return true;
}

bool ForeignKeyboardGrabMachine::hasKeptPress(unsigned keycode, std::uint32_t *serverTime) const
{
    const auto kept = m_kept.find(keycode);
    if (kept == m_kept.end())
        return false;
    if (serverTime)
        *serverTime = kept->second;
    return true;
}

void ForeignKeyboardGrabMachine::reset()
{
    m_settled = false;
    m_kept.clear();
    m_heldElsewhere = false;
}

} // namespace ferrick::platform

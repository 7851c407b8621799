#pragma once

#include <cstdint>
#include <map>

namespace ferrick::platform {

/// Decides, from what the hotkey transport sees of the chords it grabbed,
/// whether another program holds the keyboard with an active grab (a screen
/// locker, a password prompt, a terminal's secure keyboard). While one does,
/// a chord's passive grab never fires, although the key recorder still sees
/// the press: such a press is kept from Ondrel, and once its key goes up
/// without the grab ever having had it, the keyboard is held elsewhere. The
/// next press that does come through a grab shows it is free again.
///
/// Presses that crossed a change of Ondrel's own grabs are not judged: they
/// may have gone to the focused window before the grab existed. Times are the
/// X server's millisecond timestamps (they wrap). Pure; one thread.
class ForeignKeyboardGrabMachine
{
public:
    /// Ondrel's grabs are being changed; no press is judged until grabsSettled().
    void grabsChanging();
    /// The change is in place from server time `serverTime` on.
    void grabsSettled(std::uint32_t serverTime);

    /// The recorder saw a press of a grabbed chord whose grab did not have it.
    /// True when the press is kept from Ondrel (to be withheld from routing);
    /// false when it cannot be judged (route it as any other key).
    bool keptPress(unsigned keycode, std::uint32_t serverTime);
    /// A grab delivered a press of `keycode`: the keyboard is free.
    void deliveredPress(unsigned keycode);
    /// The recorder saw `keycode` go up; `pressArrivedMeanwhile` tells whether
    /// the grab has the kept press after all (it was only delayed). True when
    /// the release belongs to a kept press and is withheld as well.
    bool release(unsigned keycode, bool pressArrivedMeanwhile);
    /// The server time of the kept press of `keycode` not yet released, if any.
    bool hasKeptPress(unsigned keycode, std::uint32_t *serverTime = nullptr) const;

    /// Forgets everything (the transport stopped); the keyboard reads as free.
    void reset();

    bool isHeldElsewhere() const { return m_heldElsewhere; }

private:
    bool m_settled = false;
    std::uint32_t m_changeTime = 0;
    std::map<unsigned, std::uint32_t> m_kept; // keycode → time of its kept press
    bool m_heldElsewhere = false;
};

} // namespace ferrick::platform

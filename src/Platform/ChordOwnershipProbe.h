#pragma once

#include "FerrickCoreTypes/HotkeyChord.h"

#include <functional>

namespace ferrick::platform {

/// Asks the desktop whether another program already holds a chord as its own
/// global shortcut (on X11: whether a passive grab of it is refused). Main
/// thread only; the answer comes later on the main thread.
class ChordOwnershipProbe
{
public:
    virtual ~ChordOwnershipProbe() = default;
    ChordOwnershipProbe(const ChordOwnershipProbe &) = delete;
    ChordOwnershipProbe &operator=(const ChordOwnershipProbe &) = delete;

    /// Calls `done` on the main thread with true when another program holds
    /// `chord`, false when it is free or cannot be asked (no display, a key
    /// without an X key). A chord Ondrel itself holds reads as held, so the
    /// caller leaves out the chords it already owns.
    virtual void probe(const core::HotkeyChord &chord, std::function<void(bool heldElsewhere)> done) = 0;

protected:
    ChordOwnershipProbe() = default;
};

} // namespace ferrick::platform

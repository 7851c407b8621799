#pragma once

#include "FerrickCoreTypes/HotkeyChord.h"
#include "FerrickCoreTypes/HotkeyDisposition.h"
#include "FerrickCoreTypes/HotkeyKeyEvent.h"

#include <functional>
#include <vector>

namespace ferrick::platform {

/// A connection from the hotkey router to the keyboard event stream. It calls
/// the handler once for every key-down, key-up and modifier change it sees and
/// carries out the answer where it can.
class HotkeyEventTransport
{
public:
    using Handler = std::function<core::HotkeyDisposition(const core::HotkeyKeyEvent &)>;
    using Interrupted = std::function<void()>;

    HotkeyEventTransport() = default;
    HotkeyEventTransport(const HotkeyEventTransport &) = delete;
    HotkeyEventTransport &operator=(const HotkeyEventTransport &) = delete;
    virtual ~HotkeyEventTransport() = default;

    /// Begins delivering events. Returns whether the transport now runs; false
    /// leaves nothing installed and stores neither function. Starting a running
    /// transport returns true and keeps the first functions.
    virtual bool start(Handler handler, Interrupted interrupted) = 0;

    /// Stops delivering and forgets both functions. When it returns no callback
    /// runs any more and every thread of the transport has ended. Idempotent.
    virtual void stop() = 0;

    /// Stops like stop(), but hands back, in the order seen, the events the
    /// transport has already taken from the keyboard and not yet given to the
    /// handler, instead of dropping them; the caller routes them. A transport
    /// that gives every event to the handler at once has none.
    virtual std::vector<core::HotkeyKeyEvent> stopHandingOver()
    {
        stop();
        return {};
    }

    /// The chords that subscribers may claim. A transport that has to take a
    /// chord in advance to keep it from other applications takes exactly these
    /// (replacing the previous list); others ignore the list. Callable whether
    /// or not the transport runs.
    virtual void setClaimedChords(std::vector<core::HotkeyChord> chords) { (void)chords; }
};

} // namespace ferrick::platform

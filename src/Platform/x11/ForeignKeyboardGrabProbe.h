#pragma once

#include "Platform/SecureEventInputProbe.h"

#include <functional>
#include <memory>

namespace ferrick::platform {

class MainQueue;

/// Secure Event Input on X11: another program's active keyboard grab (a
/// screen locker, a password prompt, a terminal's secure keyboard), as the
/// hotkey transport concludes it from chords whose grab never fired
/// (X11HotkeyTransport::setKeyboardHoldHandler). Nothing is probed here, so no
/// keystroke is ever taken from the front program. A conclusion reached while
/// Ondrel itself holds the keyboard (one of its menus is open) is not another
/// program's doing and reads as off. Main thread only, except noteHeldElsewhere().
class ForeignKeyboardGrabProbe final : public SecureEventInputProbe
{
public:
    /// `ownsKeyboard` (main thread) tells whether Ondrel holds the keyboard
    /// now; empty: never. The queue must outlive the probe.
    ForeignKeyboardGrabProbe(MainQueue &mainQueue, std::function<bool()> ownsKeyboard);
    ~ForeignKeyboardGrabProbe() override;

    /// The transport's conclusion, from any thread; takes effect on the main
    /// thread (a conclusion arriving after the probe is gone is dropped).
    void noteHeldElsewhere(bool heldElsewhere);

    bool isSecureEventInputEnabled() const override;

private:
    struct State;
    MainQueue &m_mainQueue;
    std::function<bool()> m_ownsKeyboard;
    std::shared_ptr<State> m_state;
};

} // namespace ferrick::platform

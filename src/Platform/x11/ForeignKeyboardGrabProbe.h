#pragma once

#include "Platform/SecureEventInputProbe.h"

#include <memory>

namespace ferrick::platform {

class MainQueue;

/// Secure Event Input on X11: another program's active keyboard grab (a
/// screen locker, a password prompt, a terminal's secure keyboard), as the
/// hotkey transport concludes it from chords whose grab never fired
/// (X11HotkeyTransport::setKeyboardHoldHandler), which never takes Ondrel's
/// own holds (OwnKeyboardHolds) for another program's. Nothing is probed here,
/// so no keystroke is ever taken from the front program. Main thread only,
/// except noteHeldElsewhere().
class ForeignKeyboardGrabProbe final : public SecureEventInputProbe
{
public:
    /// The queue must outlive the probe.
    explicit ForeignKeyboardGrabProbe(MainQueue &mainQueue);
    ~ForeignKeyboardGrabProbe() override;

    /// The transport's conclusion, from any thread; takes effect on the main
    /// thread (a conclusion arriving after the probe is gone is dropped).
    void noteHeldElsewhere(bool heldElsewhere);

    bool isSecureEventInputEnabled() const override;
    /// Every change is a conclusion of the transport, so this probe always tells.
    [[nodiscard]] core::Subscription observeChanges(std::function<void()> handler) override;

private:
    struct State;
    MainQueue &m_mainQueue;
    std::shared_ptr<State> m_state;
};

} // namespace ferrick::platform

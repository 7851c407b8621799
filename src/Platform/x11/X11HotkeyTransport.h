#pragma once

#include "Platform/HotkeyEventTransport.h"
#include "Platform/x11/X11KeyTranslation.h"

#include <QByteArray>

#include <chrono>
#include <memory>

namespace ferrick::platform {

class OwnKeyboardHolds;

/// The X11 keyboard transport. In `GrabAndRecord` mode (the active transport)
/// every claimed chord is grabbed on the root window in synchronous mode for
/// each Lock/NumLock variant, routed on the transport's thread and then either
/// replayed to the focused window (pass-through) or kept (swallow); every other
/// key event is observed listen-only through the RECORD extension and routed as
/// pass-through. In `RecordOnly` mode nothing is grabbed and every answer is
/// ignored (other applications' keys can only be observed); the fallback
/// transport (X11FallbackHotkeyTransport) runs it that way.
///
/// The transport runs one thread ("hotkeys.tap") with two X connections of its
/// own; the handler and the interrupted function are called on that thread.
/// stop() and the destructor join it: no callback runs after they return. A
/// thread that does not end within `threadEndWait` (a display that took the
/// connection and stopped answering) is left behind with stop requested, so
/// neither start() nor stop() waits on the display without a limit.
class X11HotkeyTransport final : public HotkeyEventTransport
{
public:
    enum class Mode { GrabAndRecord, RecordOnly };

    /// `displayName` empty means $DISPLAY.
    explicit X11HotkeyTransport(Mode mode = Mode::GrabAndRecord, QByteArray displayName = {});
    ~X11HotkeyTransport() override;

    /// False (nothing left running) when the display cannot be opened, lacks
    /// what the mode needs, or the thread is not ready within one second.
    bool start(Handler handler, Interrupted interrupted) override;
    void stop() override;
    /// Takes effect on the transport's thread shortly after the call; a chord
    /// another program already grabbed is logged and left out.
    void setClaimedChords(std::vector<core::HotkeyChord> chords) override;

    /// Called on the transport's thread whenever it concludes that another
    /// program holds the keyboard with an active grab (true: a press of a
    /// grabbed chord went up without its grab firing; such a press and its
    /// release are not routed) or that the keyboard is free again (false: a
    /// grab delivered a press, or the transport stopped). Nothing is probed:
    /// the conclusion comes only from presses the person makes, and never from
    /// a press made under one of Ondrel's own holds. Set before start();
    /// `GrabAndRecord` mode only.
    void setKeyboardHoldHandler(std::function<void(bool heldElsewhere)> handler);
    /// Where Ondrel's own keyboard holds are reported (by default the
    /// process's): a chord they keep from its grab is routed as any other key
    /// and never read as another program's hold. Set before start().
    void setOwnKeyboardHolds(const OwnKeyboardHolds &holds);

    bool isRunning() const;

    /// Whether the display is reachable and has XTEST and RECORD: what the
    /// active transport needs to take shortcuts for every application. Opens
    /// and closes a connection of its own.
    static bool isTrusted(const QByteArray &displayName = {});

    /// Which X modifier bits are Alt, Super and NumLock on the display (its
    /// modifier mapping); the usual defaults when it cannot be reached. Opens
    /// and closes a connection of its own.
    static X11ModifierMasks modifierMasks(const QByteArray &displayName = {});

    /// The chords currently grabbed, once the thread has applied the latest
    /// setClaimedChords() (waits up to `timeoutSeconds`; empty when stopped).
    std::vector<core::HotkeyChord> grabbedChords(double timeoutSeconds = 2.0) const;

    static constexpr std::chrono::milliseconds threadEndWait{2000};

private:
    struct Private;
    void finishThread();
    std::shared_ptr<Private> d;
};

} // namespace ferrick::platform

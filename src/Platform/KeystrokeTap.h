#pragma once

#include "FerrickCoreTypes/ModifierFlags.h"

#include <QString>

#include <functional>
#include <optional>

namespace ferrick::platform {

/// One key press seen anywhere on the desktop.
struct TappedKey {
    /// What the key typed at the keyboard's current layout and level (one
    /// user-perceived character); none when it typed no text.
    std::optional<QString> text;
    /// The key in the stored key-code vocabulary (49 Space, 51 Backspace …); 0xFFFF when it has none.
    quint16 keyCode = 0xFFFF;
    core::ModifierFlags modifiers;
};

/// Listens to the key presses and the left and right pointer presses of the
/// whole desktop without taking part (nothing is swallowed or changed), and
/// never reports the presses `KeyTyper` posted. Handlers run on the main
/// thread. Main thread only.
class KeystrokeTap
{
public:
    virtual ~KeystrokeTap() = default;

    /// False when the desktop offers no way to listen (nothing is delivered).
    virtual bool start(std::function<void(const TappedKey &)> onKey, std::function<void()> onPointerPress) = 0;
    virtual void stop() = 0;
};

/// Types into the focused window as if from the keyboard. Main thread only.
class KeyTyper
{
public:
    virtual ~KeyTyper() = default;

    /// Whether input can be posted at all (a display with the facility).
    virtual bool isAvailable() const = 0;
    virtual bool pressBackspace() = 0;
    /// Presses the key that types `character` at the current layout, or a
    /// spare key given that character for the run; false when it cannot.
    virtual bool type(const QString &character) = 0;
    /// A run of presses ends: spare keys may be given back, and a lock the
    /// run undid is put back.
    virtual void endRun() = 0;
};

} // namespace ferrick::platform

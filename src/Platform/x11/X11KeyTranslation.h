#pragma once

#include "FerrickCoreTypes/HotkeyChord.h"
#include "FerrickCoreTypes/HotkeyKeyEvent.h"

#include <cstdint>
#include <optional>

namespace ferrick::platform {

/// Which X modifier bits stand for Alt, Super and NumLock on a display (read
/// from its modifier mapping; the defaults are the usual Mod1, Mod4, Mod2).
struct X11ModifierMasks {
    unsigned alt = 1u << 3;
    unsigned super = 1u << 6;
    unsigned numLock = 1u << 4;

    bool operator==(const X11ModifierMasks &) const = default;
};

/// The one table between X11 key events and the app's key vocabulary: macOS
/// virtual key codes and NSEvent modifier flag bits (stored shortcuts use them).
/// Keys are matched by position, like virtual key codes: X keycodes are the
/// evdev codes plus 8 that every current X server uses, so a shortcut stays on
/// the same key whatever keyboard layout is selected. Command is Super and
/// Option is Alt. Pure functions, safe from any thread.
namespace X11KeyTranslation {

/// The X core modifier bits as they appear in an event's state.
inline constexpr unsigned shiftMask = 1u << 0;
inline constexpr unsigned lockMask = 1u << 1;
inline constexpr unsigned controlMask = 1u << 2;

/// The virtual key code of the key at an X keycode; nothing for keys the
/// table does not know.
std::optional<std::uint16_t> macKeyCode(unsigned x11Keycode);
/// The X keycode of a virtual key code; nothing for codes without a key here.
std::optional<unsigned> x11Keycode(std::uint16_t macKeyCode);

/// NSEvent modifier flags for an X state: Shift, Caps Lock, Control, Option
/// (Alt) and Command (Super); NumLock and other bits are not carried.
core::ModifierFlags modifierFlags(unsigned x11State, const X11ModifierMasks &masks = {});
/// The X modifier bits for the device-independent flags of `flags`
/// (Shift, Control, Option, Command; other bits are ignored).
unsigned x11Modifiers(core::ModifierFlags flags, const X11ModifierMasks &masks = {});

/// The key event for an X KeyPress/KeyRelease. `x11State` is the state the X
/// event carries (the modifiers before the event). A modifier key becomes a
/// flags-changed event carrying the modifiers after it; other keys get the
/// function and numeric-pad bits the virtual key implies. Nothing for a
/// keycode outside the table. `serverTime` is the X event's time, carried as is.
std::optional<core::HotkeyKeyEvent> keyEvent(bool isPress, unsigned x11Keycode, unsigned x11State, bool isRepeat,
                                             const X11ModifierMasks &masks = {}, std::uint32_t serverTime = 0);

/// The X keycode and modifier bits to grab for a chord; nothing when the key
/// has no X keycode.
struct X11Grab {
    unsigned keycode = 0;
    unsigned modifiers = 0;
    bool operator==(const X11Grab &) const = default;
};
std::optional<X11Grab> grabFor(const core::HotkeyChord &chord, const X11ModifierMasks &masks = {});

} // namespace X11KeyTranslation

} // namespace ferrick::platform

/*
 * Translates keys and modifiers between X11 and the app's vocabulary through one constant table.
 * Incoming X key events go through keyEvent(), which finds the row by X keycode, turns the X state
 * into flags with modifierFlags(), and builds a key or flags-changed event. Chords to be grabbed
 * go the other way: grabFor() finds the row by virtual key code and turns flags into X bits with
 * x11Modifiers(). The code keeps no state between calls, and a key without a row yields an empty
 * optional.
 */
#include "Platform/x11/X11KeyTranslation.h"

#include <array>

namespace ferrick::platform::X11KeyTranslation {

namespace {

using core::ModifierFlags;

// The raw bits are copied into plain integers so that the table below and the masking code can
// combine them with ordinary bit operators.
constexpr std::uint64_t capsLockFlag = ModifierFlags::capsLock.rawValue;
constexpr std::uint64_t shiftFlag = ModifierFlags::shift.rawValue;
constexpr std::uint64_t controlFlag = ModifierFlags::control.rawValue;
constexpr std::uint64_t optionFlag = ModifierFlags::option.rawValue;
constexpr std::uint64_t commandFlag = ModifierFlags::command.rawValue;
constexpr std::uint64_t numericPadFlag = ModifierFlags::numericPad.rawValue;
constexpr std::uint64_t functionFlag = ModifierFlags::function.rawValue;
constexpr std::uint64_t deviceIndependentModifiers = ModifierFlags::shiftControlOptionCommand.rawValue;

// One physical key. A nonzero modifier makes keyEvent() report the key as a flags change, and
// extra is read only for the remaining keys, so a row needs at most one of the two.
struct KeyRow {
    std::uint16_t mac;
    std::uint8_t x11;
    /// For modifier keys: the flag the key holds; their events are flags changes.
    std::uint64_t modifier;
    /// Bits the key adds to its own events (function row, keypad, arrows).
    std::uint64_t extra;
};

// Short names that keep the table rows readable.
constexpr std::uint64_t fn = functionFlag;
constexpr std::uint64_t pad = numericPadFlag;

// Virtual key code, X keycode (evdev + 8).
constexpr std::array keyTable = std::to_array<KeyRow>({
    // Letters (ANSI positions).
    {0, 38, 0, 0},  {1, 39, 0, 0},  {2, 40, 0, 0},  {3, 41, 0, 0},  {4, 43, 0, 0},  {5, 42, 0, 0},
    {6, 52, 0, 0},  {7, 53, 0, 0},  {8, 54, 0, 0},  {9, 55, 0, 0},  {11, 56, 0, 0}, {12, 24, 0, 0},
    {13, 25, 0, 0}, {14, 26, 0, 0}, {15, 27, 0, 0}, {16, 29, 0, 0}, {17, 28, 0, 0}, {31, 32, 0, 0},
    {32, 30, 0, 0}, {34, 31, 0, 0}, {35, 33, 0, 0}, {37, 46, 0, 0}, {38, 44, 0, 0}, {40, 45, 0, 0},
    {45, 57, 0, 0}, {46, 58, 0, 0},
    // Digits.
    {18, 10, 0, 0}, {19, 11, 0, 0}, {20, 12, 0, 0}, {21, 13, 0, 0}, {23, 14, 0, 0}, {22, 15, 0, 0},
    {26, 16, 0, 0}, {28, 17, 0, 0}, {25, 18, 0, 0}, {29, 19, 0, 0},
    // Punctuation: = - ] [ ' ; \ , / . ` and the ISO key beside left Shift.
    {24, 21, 0, 0}, {27, 20, 0, 0}, {30, 35, 0, 0}, {33, 34, 0, 0}, {39, 48, 0, 0}, {41, 47, 0, 0},
    {42, 51, 0, 0}, {43, 59, 0, 0}, {44, 61, 0, 0}, {47, 60, 0, 0}, {50, 49, 0, 0}, {10, 94, 0, 0},
    // Return, Tab, Space, Delete (Backspace), Escape.
    {36, 36, 0, 0}, {48, 23, 0, 0}, {49, 65, 0, 0}, {51, 22, 0, 0}, {53, 9, 0, 0},
    // Modifiers: Command (Super), Shift, Caps Lock, Option (Alt), Control, and the right-hand ones.
    {55, 133, commandFlag, 0}, {54, 134, commandFlag, 0}, {56, 50, shiftFlag, 0}, {60, 62, shiftFlag, 0},
    {57, 66, capsLockFlag, 0}, {58, 64, optionFlag, 0}, {61, 108, optionFlag, 0}, {59, 37, controlFlag, 0},
    {62, 105, controlFlag, 0},
    // Function keys.
    {122, 67, 0, fn}, {120, 68, 0, fn}, {99, 69, 0, fn}, {118, 70, 0, fn}, {96, 71, 0, fn}, {97, 72, 0, fn},
    {98, 73, 0, fn}, {100, 74, 0, fn}, {101, 75, 0, fn}, {109, 76, 0, fn}, {103, 95, 0, fn}, {111, 96, 0, fn},
    {105, 191, 0, fn}, {107, 192, 0, fn}, {113, 193, 0, fn}, {106, 194, 0, fn}, {64, 195, 0, fn},
    {79, 196, 0, fn}, {80, 197, 0, fn}, {90, 198, 0, fn},
    // Navigation: Help (Insert), Home, Page Up, Forward Delete, End, Page Down, arrows.
    {114, 118, 0, fn}, {115, 110, 0, fn}, {116, 112, 0, fn}, {117, 119, 0, fn}, {119, 115, 0, fn},
    {121, 117, 0, fn}, {123, 113, 0, fn | pad}, {124, 114, 0, fn | pad}, {125, 116, 0, fn | pad},
    {126, 111, 0, fn | pad},
    // Keypad: . * + Clear(NumLock) / Enter - = 0-9.
    {65, 91, 0, pad}, {67, 63, 0, pad}, {69, 86, 0, pad}, {71, 77, 0, pad}, {75, 106, 0, pad},
    {76, 104, 0, pad}, {78, 82, 0, pad}, {81, 125, 0, pad}, {82, 90, 0, pad}, {83, 87, 0, pad},
    {84, 88, 0, pad}, {85, 89, 0, pad}, {86, 83, 0, pad}, {87, 84, 0, pad}, {88, 85, 0, pad},
    {89, 79, 0, pad}, {91, 80, 0, pad}, {92, 81, 0, pad},
    // Volume up, down, mute.
    {72, 123, 0, 0}, {73, 122, 0, 0}, {74, 121, 0, 0},
});

// Scans the table and returns a pointer into it, which stays valid because the table is static.
// Null means the key has no row, and callers must check for it.
const KeyRow *rowForX11(unsigned keycode)
{
    for (const auto &row : keyTable)
        if (row.x11 == keycode)
            return &row;
    return nullptr;
}

const KeyRow *rowForMac(std::uint16_t code)
{
    for (const auto &row : keyTable)
        if (row.mac == code)
            return &row;
    return nullptr;
}

} // namespace

std::optional<std::uint16_t> macKeyCode(unsigned x11Keycode)
{
    // The result is optional because 0 is a real virtual key code: X keycode 38 maps to 0, so zero
    // could not mark an unknown key.
    if (const auto *row = rowForX11(x11Keycode))
        return row->mac;
    return std::nullopt;
}

std::optional<unsigned> x11Keycode(std::uint16_t macKeyCode)
{
    if (const auto *row = rowForMac(macKeyCode))
        return row->x11;
    return std::nullopt;
}

// Works bit by bit, so several modifiers add up. With the default masks, state 0x41 has bit 0
// (Shift) and bit 6 (Super) set and gives the Shift and Command flags.
ModifierFlags modifierFlags(unsigned x11State, const X11ModifierMasks &masks)
{
    std::uint64_t flags = 0;
    if (x11State & shiftMask)
        flags |= shiftFlag;
    if (x11State & lockMask)
        flags |= capsLockFlag;
    if (x11State & controlMask)
        flags |= controlFlag;
    // A zero mask means the display has no such modifier, so the flag stays clear. A mask with
    // several bits counts as held when one of them is set.
    if (masks.alt && (x11State & masks.alt))
        flags |= optionFlag;
    if (masks.super && (x11State & masks.super))
        flags |= commandFlag;
    return ModifierFlags{flags};
}

// Not an exact inverse of modifierFlags(): Caps Lock has no branch here and is dropped. A zero Alt
// or Super mask adds no bit, which is why grabFor() refuses such chords before it calls this.
unsigned x11Modifiers(ModifierFlags modifiers, const X11ModifierMasks &masks)
{
    const std::uint64_t flags = modifiers.rawValue;
    unsigned state = 0;
    if (flags & shiftFlag)
        state |= shiftMask;
    if (flags & controlFlag)
        state |= controlMask;
    if (flags & optionFlag)
        state |= masks.alt;
    if (flags & commandFlag)
        state |= masks.super;
    return state;
}

std::optional<core::HotkeyKeyEvent> keyEvent(bool isPress, unsigned x11Keycode, unsigned x11State, bool isRepeat,
                                             const X11ModifierMasks &masks, std::uint32_t serverTime)
{
    // An unknown key ends here, before the row is dereferenced below.
    const auto *row = rowForX11(x11Keycode);
    if (!row)
        return std::nullopt;
    const std::uint64_t before = modifierFlags(x11State, masks).rawValue;
    if (row->modifier != 0) {
        // X reports the state before the event; the flags change reports it after.
        std::uint64_t after = before;
        // Caps Lock toggles on press, hence the exclusive or: a press with the lock off gives the
        // flag, a press with it on removes it. The release changes nothing.
        if (row->modifier == capsLockFlag)
            after = isPress ? (before ^ capsLockFlag) : before;
        else if (isPress)
            after |= row->modifier;
        else
            after &= ~row->modifier;
        // Pressing left Shift (X keycode 50) with state 0 therefore reports virtual key 56 with
        // the Shift flag already set. The repeat field is fixed to false for modifier keys.
        return core::HotkeyKeyEvent{core::HotkeyKeyEvent::Kind::FlagsChanged, row->mac, ModifierFlags{after}, false,
                                    serverTime};
    }
    // The row's extra bits are merged with the held modifiers: Left arrow, X keycode 113, becomes
    // virtual key 123 with the function and numeric-pad flags. A release is not marked as a
    // repeat, whatever the caller passes.
    return core::HotkeyKeyEvent{isPress ? core::HotkeyKeyEvent::Kind::KeyDown : core::HotkeyKeyEvent::Kind::KeyUp,
                                row->mac, ModifierFlags{before | row->extra}, isPress && isRepeat, serverTime};
}

std::optional<X11Grab> grabFor(const core::HotkeyChord &chord, const X11ModifierMasks &masks)
{
    // A chord whose key has no row cannot be grabbed, so the caller gets nothing instead of a grab
    // on keycode 0.
    const auto keycode = x11Keycode(chord.keyCode);
    if (!keycode)
        return std::nullopt;
    // A display without an Alt or Super modifier cannot carry Option or Command:
    // grabbing without the bit would take a different chord.
    const std::uint64_t flags = chord.modifiers.rawValue & deviceIndependentModifiers;
    if (((flags & optionFlag) && !masks.alt) || ((flags & commandFlag) && !masks.super))
        return std::nullopt;
    // Command+Shift on virtual key 0 gives keycode 38 and modifiers 0x41 with the default masks.
    // Lock and NumLock bits are not part of the result, so a caller that wants the chord to fire
    // with them on must add those variants itself.
    return X11Grab{*keycode, x11Modifiers(ModifierFlags{flags}, masks)};
}

} // namespace ferrick::platform::X11KeyTranslation

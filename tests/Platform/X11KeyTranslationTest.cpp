/*
 * Checks the mapping between X keycodes and Mac virtual keys, and between X state bits and
 * modifier flags, through static calls that are given no display. A table of keys goes through a
 * parameterized test in both directions, and a sweep of the keycode range checks that the mapping
 * is one to one. The other tests build key events from a keycode and a state, and grabs, which go
 * the opposite way, from a chord to a keycode and state bits.
 */
#include "Platform/x11/X11KeyTranslation.h"

#include <gtest/gtest.h>

using namespace ferrick::platform;
using ferrick::core::HotkeyChord;
using ferrick::core::HotkeyKeyEvent;
using ferrick::core::ModifierFlags;
using Kind = HotkeyKeyEvent::Kind;

namespace {

// Same values as the core protocol's state bits, so shift | mod4 is 1 + 64 = 65.
constexpr unsigned shift = 1u << 0, lock = 1u << 1, control = 1u << 2, mod1 = 1u << 3, mod2 = 1u << 4,
                   mod3 = 1u << 5, mod4 = 1u << 6;

// `extra` holds the flags a key brings by itself, on top of those from the held modifiers: F1
// carries the function flag even with nothing held.
struct KeyCase {
    const char *name;
    unsigned x11;
    std::uint16_t mac;
    ModifierFlags extra;
};

/// Test names and failure messages show the row's name.
void PrintTo(const KeyCase &row, std::ostream *out) { *out << row.name; }

// The keys the stored shortcuts and the validator's key names use, plus one of each special group.
const KeyCase keyCases[] = {
    {"V", 55, 9, {}},          {"A", 38, 0, {}},        {"D", 40, 2, {}},        {"N", 57, 45, {}},
    {"Q", 24, 12, {}},         {"Digit1", 10, 18, {}},  {"Digit0", 19, 29, {}},  {"Space", 65, 49, {}},
    {"Tab", 23, 48, {}},       {"Return", 36, 36, {}},  {"Backspace", 22, 51, {}}, {"Escape", 9, 53, {}},
    {"F1", 67, 122, ModifierFlags::function},
    {"Left", 113, 123, ModifierFlags::function | ModifierFlags::numericPad},
    {"Up", 111, 126, ModifierFlags::function | ModifierFlags::numericPad},
    {"Keypad5", 84, 87, ModifierFlags::numericPad},
};

class X11KeyTableTest : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(X11KeyTableTest, TranslatesBothWaysWithTheKeysOwnFlags)
{
    const auto &c = GetParam();
    // A has virtual key 0, so a found key is told from a missing one by whether the result holds a
    // value, not by that value being nonzero.
    EXPECT_EQ(X11KeyTranslation::macKeyCode(c.x11), c.mac);
    EXPECT_EQ(X11KeyTranslation::x11Keycode(c.mac), c.x11);
    const auto event = X11KeyTranslation::keyEvent(true, c.x11, shift | mod4, false);
    ASSERT_TRUE(event);
    EXPECT_EQ(*event, (HotkeyKeyEvent{Kind::KeyDown, c.mac, ModifierFlags::shift | ModifierFlags::command | c.extra,
                                      false}));
}

// GoogleTest puts the name into the test's own name, so each row needs a unique one made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Keys, X11KeyTableTest, ::testing::ValuesIn(keyCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(X11KeyTranslationTest, TableIsOneToOne)
{
    int known = 0;
    // X keycodes run from 8 to 255.
    for (unsigned x11 = 8; x11 < 256; ++x11) {
        const auto mac = X11KeyTranslation::macKeyCode(x11);
        if (!mac)
            continue;
        ++known;
        // The way back yields a single keycode, so if two keycodes shared a virtual key, one of
        // them would come back as the other.
        EXPECT_EQ(X11KeyTranslation::x11Keycode(*mac), x11) << "virtual key " << *mac << " has two X keys";
    }
    // Without this an empty table would pass, since the loop skips every unknown keycode.
    EXPECT_GT(known, 100);
    EXPECT_FALSE(X11KeyTranslation::macKeyCode(0));
    EXPECT_FALSE(X11KeyTranslation::x11Keycode(63)) << "Fn has no X key";
}

TEST(X11KeyTranslationTest, StateBitsBecomeModifierFlags)
{
    struct Row {
        const char *name;
        unsigned state;
        X11ModifierMasks masks;
        ModifierFlags expected;
    };
    // Alt's mask comes first; this display has Alt on mod3 instead of mod1.
    const X11ModifierMasks altOnMod3{mod3, mod4, mod2};
    const Row rows[] = {
        {"none", 0, {}, {}},
        {"shift+super", shift | mod4, {}, ModifierFlags::shift | ModifierFlags::command},
        {"control+alt", control | mod1, {}, ModifierFlags::control | ModifierFlags::option},
        {"capsLock", lock, {}, ModifierFlags::capsLock},
        {"numLockNotCarried", mod2 | shift, {}, ModifierFlags::shift},
        {"altOnAnotherBit", mod3 | mod1, altOnMod3, ModifierFlags::option},
    };
    for (const auto &row : rows)
        EXPECT_EQ(X11KeyTranslation::modifierFlags(row.state, row.masks), row.expected) << row.name;
}

TEST(X11KeyTranslationTest, ModifierKeysBecomeFlagsChangesWithTheStateAfterThem)
{
    // Super pressed while Shift is held: X reports the state before the press.
    auto press = X11KeyTranslation::keyEvent(true, 133, shift, false);
    ASSERT_TRUE(press);
    EXPECT_EQ(*press, (HotkeyKeyEvent{Kind::FlagsChanged, 55, ModifierFlags::shift | ModifierFlags::command, false}));
    // The state still holds mod4, as Super was down before this event, so the release has to take
    // command out itself and leave shift.
    auto release = X11KeyTranslation::keyEvent(false, 133, shift | mod4, false);
    ASSERT_TRUE(release);
    EXPECT_EQ(*release, (HotkeyKeyEvent{Kind::FlagsChanged, 55, ModifierFlags::shift, false}));
    auto rightAlt = X11KeyTranslation::keyEvent(true, 108, 0, true);
    ASSERT_TRUE(rightAlt);
    EXPECT_EQ(*rightAlt, (HotkeyKeyEvent{Kind::FlagsChanged, 61, ModifierFlags::option, false}))
        << "a flags change never carries the repeat flag";
    // The state is 0 here too, so the capsLock flag comes from the pressed key alone.
    auto capsOn = X11KeyTranslation::keyEvent(true, 66, 0, false);
    ASSERT_TRUE(capsOn);
    EXPECT_EQ(capsOn->modifiers, ModifierFlags::capsLock);
}

TEST(X11KeyTranslationTest, ReleasesNeverRepeatAndUnknownKeysYieldNothing)
{
    auto up = X11KeyTranslation::keyEvent(false, 55, 0, true);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->kind, Kind::KeyUp);
    EXPECT_FALSE(up->isRepeat);
    EXPECT_TRUE(X11KeyTranslation::keyEvent(true, 55, 0, true)->isRepeat);
    // 255 is within the X range but has no entry in the table.
    EXPECT_FALSE(X11KeyTranslation::keyEvent(true, 255, 0, false));
}

TEST(X11KeyTranslationTest, GrabsUseTheDisplaysModifierBits)
{
    const HotkeyChord shiftCommandV{9, ModifierFlags::shift | ModifierFlags::command | ModifierFlags::capsLock};
    EXPECT_EQ(X11KeyTranslation::grabFor(shiftCommandV), (X11KeyTranslation::X11Grab{55, shift | mod4}))
        << "caps lock is not part of a grab";
    // Virtual key 2 is D, keycode 40; with Alt on mod3, option becomes mod3 and control keeps its
    // fixed bit.
    const HotkeyChord controlOptionD{2, ModifierFlags::control | ModifierFlags::option};
    EXPECT_EQ(X11KeyTranslation::grabFor(controlOptionD, X11ModifierMasks{mod3, mod4, mod2}),
              (X11KeyTranslation::X11Grab{40, control | mod3}));
    // A mask of 0 means that no modifier bit carries Alt. Dropping option from the grab would
    // leave Control+D, a different chord.
    EXPECT_FALSE(X11KeyTranslation::grabFor(controlOptionD, X11ModifierMasks{0, mod4, mod2}))
        << "without an Alt modifier the chord cannot be taken";
    EXPECT_FALSE(X11KeyTranslation::grabFor(HotkeyChord{63, ModifierFlags::command}));
}

} // namespace

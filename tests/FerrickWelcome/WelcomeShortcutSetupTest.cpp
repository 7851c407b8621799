/*
 * Checks how the welcome's shortcut setup reads, labels and stores a key combination, using real
 * hotkey settings over an in-memory store so that nothing outlives a test.
 */
#include "FerrickWelcome/WelcomeShortcutSetup.h"

#include "FerrickSTT/STTHotkeySettings.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

using namespace ferrick::welcome;
using ferrick::core::HotkeyCombination;
using ferrick::core::ModifierFlags;

namespace {

struct ShortcutFixture : testing::Test {
    // The order of the members matters: settings is built on defaults, and setup is given a
    // pointer to settings.
    ferrick::platform::MemoryDefaultsStore defaults;
    ferrick::stt::STTHotkeySettings settings {defaults};
    WelcomeShortcutSetup setup {&settings, nullptr, {}};
};

TEST_F(ShortcutFixture, ShowsTheCurrentShortcutInKeyNames)
{
    EXPECT_EQ(setup.current(), HotkeyCombination("D", ferrick::stt::STTHotkeySettings::defaultModifiers));
    EXPECT_EQ(setup.label(), "Ctrl+Alt+D");
    EXPECT_TRUE(setup.taken().isEmpty());
}

TEST_F(ShortcutFixture, StoresAKnownKeyAndIgnoresAnUnknownOne)
{
    const ModifierFlags controlShift = ModifierFlags::control | ModifierFlags::shift;
    EXPECT_TRUE(setup.apply(HotkeyCombination("Space", controlShift)));
    EXPECT_EQ(settings.keyCode(), 49);
    EXPECT_EQ(settings.modifiers(), controlShift);
    // A refused key leaves the stored one alone, so the code is still the 49 that Space gave.
    EXPECT_FALSE(setup.apply(HotkeyCombination("Key 122", controlShift)));
    EXPECT_EQ(settings.keyCode(), 49);
}

} // namespace

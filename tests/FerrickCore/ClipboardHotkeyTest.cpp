/*
 * Drives a clipboard shortcut through a fake key transport, checking which presses are swallowed,
 * how often the trigger runs, and what installing, rebinding and destroying the shortcut do. Each
 * synthetic key event gets its disposition back at once, while the trigger callback waits on a
 * manual queue. A test therefore installs the shortcut, sends keys, and pumps the queue before it
 * reads the trigger count.
 */
#include "FerrickCore/ClipboardHotkey.h"

#include "Platform/fake/FakeHotkeyTransport.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

using namespace ferrick::core;
using ferrick::platform::FakeHotkeyTransport;
using Kind = HotkeyKeyEvent::Kind;

namespace {

const ModifierFlags shiftCommand = ModifierFlags::shift | ModifierFlags::command;
const ModifierFlags optionCommand = ModifierFlags::option | ModifierFlags::command;

class ClipboardHotkeyTest : public ::testing::Test
{
protected:
    // The raw transport pointer is taken before ownership moves into the router, so tests can
    // still send keys and read counters. The lambdas capture the fixture, so a field changed later
    // in a test is seen on the next call.
    ClipboardHotkeyTest()
    {
        auto transport = std::make_unique<FakeHotkeyTransport>();
        tap = transport.get();
        router = std::make_unique<HotkeyRouter>(std::move(transport), nullptr, queue);
        hotkey = std::make_unique<ClipboardHotkey>(
            HotkeyBinding::defaultBinding(), [this] { return secureInput; },
            [this] { return frontmost; }, *router, [this] { ++triggers; });
    }

    HotkeyDisposition press(std::uint16_t key, ModifierFlags mods, bool repeat = false)
    {
        // An empty result from the transport reads as PassThrough, so tests compare one plain
        // disposition even when nothing answered.
        return tap->send({Kind::KeyDown, key, mods, repeat}).value_or(HotkeyDisposition::PassThrough);
    }
    HotkeyDisposition release(std::uint16_t key, ModifierFlags mods)
    {
        return tap->send({Kind::KeyUp, key, mods, false}).value_or(HotkeyDisposition::PassThrough);
    }

    // Declaration order matters: the queue is built on the clock, and members are destroyed in
    // reverse, so the shortcut goes before the router it refers to.
    ferrick::platform::ManualClock clock;
    ferrick::platform::ManualMainQueue queue{clock};
    FakeHotkeyTransport *tap = nullptr;
    std::unique_ptr<HotkeyRouter> router;
    std::unique_ptr<ClipboardHotkey> hotkey;
    bool secureInput = false;
    std::optional<QString> frontmost;
    int triggers = 0;
};

TEST_F(ClipboardHotkeyTest, HoldingTheChordTriggersOnceAndCapsLockDoesNotMatter)
{
    hotkey->install();
    EXPECT_EQ(press(9, shiftCommand | ModifierFlags::capsLock), HotkeyDisposition::Swallow);
    // The repeat is swallowed like the first press but adds no trigger, which is why the count
    // below is 1 after two key-downs.
    EXPECT_EQ(press(9, shiftCommand, true), HotkeyDisposition::Swallow);
    EXPECT_EQ(release(9, shiftCommand), HotkeyDisposition::Swallow);
    queue.runPending();
    EXPECT_EQ(triggers, 1);

    press(9, shiftCommand);
    queue.runPending();
    EXPECT_EQ(triggers, 2) << "releasing and pressing again triggers again";
    EXPECT_EQ(press(9, ModifierFlags::command), HotkeyDisposition::PassThrough) << "⌘V is not ⇧⌘V";
}

TEST_F(ClipboardHotkeyTest, NewBindingTakesEffectForTheNextPressAndTheTransportsChord)
{
    hotkey->install();
    hotkey->setBinding(HotkeyBinding(9, optionCommand));
    // Rebinding an installed shortcut replaces the claimed chord without a new install; the old
    // chord passes through from then on.
    EXPECT_EQ(tap->claimedChords(), (std::vector{HotkeyChord{9, optionCommand}}));
    EXPECT_EQ(press(9, shiftCommand), HotkeyDisposition::PassThrough);
    EXPECT_EQ(press(9, optionCommand), HotkeyDisposition::Swallow);
    queue.runPending();
    EXPECT_EQ(triggers, 1);
}

TEST_F(ClipboardHotkeyTest, InstallAndUninstallAreIdempotentAndDestructionUninstalls)
{
    hotkey->install();
    hotkey->install();
    EXPECT_EQ(tap->startCount(), 1);
    hotkey->uninstall();
    hotkey->uninstall();
    EXPECT_EQ(tap->stopCount(), 1);
    EXPECT_FALSE(hotkey->isInstalled());

    hotkey->install();
    press(9, shiftCommand);
    hotkey.reset(); // the queued delivery must not reach the destroyed shortcut
    queue.runPending();
    EXPECT_EQ(triggers, 0);
    EXPECT_FALSE(tap->isRunning()) << "a destroyed shortcut no longer takes its chord";
}

TEST_F(ClipboardHotkeyTest, SecureInputNoticeNamesTheShortcutOnlyWhileOn)
{
    EXPECT_EQ(hotkey->secureInputNotice(QStringLiteral("Clipboard history")), std::nullopt);
    // Both getters are asked on each call, so changing the fields alters the next notice without
    // rebuilding the shortcut.
    secureInput = true;
    frontmost = QStringLiteral("1Password");
    EXPECT_EQ(hotkey->secureInputNotice(QStringLiteral("Clipboard history")),
              QStringLiteral("Clipboard history is paused — Secure Input is on, maybe 1Password or a password field"));
}

} // namespace

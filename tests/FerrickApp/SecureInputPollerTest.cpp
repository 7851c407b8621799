/*
 * Runs the secure input poller on a hand-driven clock and queue, and checks when it shows a notice
 * and with what words. The fixture holds the state the poller looks at (probe, front application,
 * clipboard shortcut) and collects the flashed texts. Two kinds of probe are covered: one that has
 * to be looked at every 1.5 seconds, and one that reports its own changes. The last test skips
 * start() and calls tick() by hand, reading the notice from its return value.
 */
#include "FerrickApp/shell/SecureInputPoller.h"

#include "Platform/fake/FakeSecureEventInputProbe.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

using namespace ferrick;
using app::SecureInputPoller;

namespace {

class SecureInputPollerTest : public ::testing::Test
{
protected:
    // The callbacks capture the fixture and read its members at call time, so a test can change
    // the probe or the front application while a poller is running. The poller is built in the
    // return statement itself and therefore never moved.
    SecureInputPoller makePoller()
    {
        SecureInputPoller::Inputs inputs{queue, {}};
        inputs.probes.secureInputEnabled = [this] { return probe.isSecureEventInputEnabled(); };
        inputs.probes.observeSecureInput = [this](std::function<void()> handler) {
            return probe.observeChanges(std::move(handler));
        };
        inputs.probes.frontmostAppName = [this] { return front; };
        inputs.hasClipboardShortcut = [this] { return hasClipboardShortcut; };
        inputs.flash = [this](const QString &text, double seconds) {
            flashes.push_back(text);
            // Checked here once for all tests: a notice stays for 5 seconds.
            EXPECT_EQ(seconds, 5);
        };
        return SecureInputPoller(std::move(inputs));
    }

    // Must stay above the queue, which is built from it: members are initialised in the order they
    // are declared.
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    platform::FakeSecureEventInputProbe probe;
    // Empty means that no front application is known, and the notice then names none.
    std::optional<QString> front = QStringLiteral("Terminal");
    bool hasClipboardShortcut = true;
    std::vector<QString> flashes;
};

TEST_F(SecureInputPollerTest, FlashesOncePerEpisodeEveryOneAndAHalfSeconds)
{
    SecureInputPoller poller = makePoller();
    poller.start();
    probe.enabled = true;
    // Nothing may happen at 1.4 s; the further 0.1 s reaches 1.5 s, where the first look finds
    // secure input on.
    queue.advance(1.4);
    EXPECT_TRUE(flashes.empty()) << "looked before its first interval";
    queue.advance(0.1);
    ASSERT_EQ(flashes.size(), 1u);
    EXPECT_EQ(flashes[0], QStringLiteral("Clipboard history is paused \u2014 Secure Input is on, maybe Terminal or a "
                                         "password field"));
    queue.advance(6); // still on: no second notice
    // Off has to last until a look has seen it. Switching off and on between two looks would pass
    // unnoticed with this kind of probe.
    probe.enabled = false;
    queue.advance(1.5);
    probe.enabled = true;
    queue.advance(1.5);
    EXPECT_EQ(flashes.size(), 2u) << "off then on again is a new episode";

    poller.stop();
    // The same off and on that made a new episode above, now after stop().
    probe.enabled = false;
    queue.advance(1.5);
    probe.enabled = true;
    queue.advance(3);
    EXPECT_EQ(flashes.size(), 2u) << "a stopped poller looks no more";
}

// A probe that tells of its changes (the X11 one learns of a grab only from
// the hotkey transport) leaves the main thread asleep while nothing changes,
// and a change is noticed at once instead of at the next look.
TEST_F(SecureInputPollerTest, AProbeThatTellsItsChangesIsNotPolled)
{
    probe.tellsChanges = true;
    SecureInputPoller poller = makePoller();
    poller.start();
    // Even a probe that tells its changes gets one scheduled look; after it the queue must be
    // empty.
    queue.advance(1.5); // the first look
    EXPECT_EQ(queue.pendingCount(), 0) << "a look is still scheduled at rest";
    queue.advance(60);
    EXPECT_TRUE(flashes.empty());

    // set() changes the state and tells the observer, unlike assigning to enabled. The queue is
    // not advanced between here and the check, so the notice must come from the report itself.
    probe.set(true);
    EXPECT_EQ(flashes.size(), 1u) << "the change was not noticed at once";
    probe.set(false);
    probe.set(true);
    EXPECT_EQ(flashes.size(), 2u) << "off then on again is a new episode";
    EXPECT_EQ(queue.pendingCount(), 0);

    poller.stop();
    probe.set(false);
    probe.set(true);
    EXPECT_EQ(flashes.size(), 2u) << "a stopped poller still listens";
}

TEST_F(SecureInputPollerTest, ASecureInputAlreadyOnAtTheStartIsNoticedAtTheFirstLook)
{
    probe.tellsChanges = true;
    // Assigned directly, before anyone observes, so no change is ever reported. The first look
    // after 1.5 s is what finds it.
    probe.enabled = true;
    SecureInputPoller poller = makePoller();
    poller.start();
    queue.advance(1.4);
    EXPECT_TRUE(flashes.empty());
    queue.advance(0.1);
    EXPECT_EQ(flashes.size(), 1u);
}

TEST_F(SecureInputPollerTest, WithoutTheClipboardShortcutTheBroadNoticeNamesTheFrontApplication)
{
    hasClipboardShortcut = false;
    front.reset();
    SecureInputPoller poller = makePoller();
    probe.enabled = true;
    EXPECT_EQ(poller.tick(), QStringLiteral("Shortcuts are paused while Secure Input is on somewhere"));
    // A tick that sees it off ends the episode and returns nothing; without it the next tick would
    // still be in the old episode and give no notice.
    probe.enabled = false;
    EXPECT_EQ(poller.tick(), std::nullopt);
    front = QStringLiteral("Keyring");
    probe.enabled = true;
    EXPECT_EQ(poller.tick(),
              QStringLiteral("Shortcuts are paused \u2014 Secure Input is on, maybe Keyring or a password field"));
}

} // namespace

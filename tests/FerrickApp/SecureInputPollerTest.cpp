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
    SecureInputPoller makePoller()
    {
        SecureInputPoller::Inputs inputs{queue, {}};
        inputs.probes.secureInputEnabled = [this] { return probe.isSecureEventInputEnabled(); };
        inputs.probes.frontmostAppName = [this] { return front; };
        inputs.hasClipboardShortcut = [this] { return hasClipboardShortcut; };
        inputs.flash = [this](const QString &text, double seconds) {
            flashes.push_back(text);
            EXPECT_EQ(seconds, 5);
        };
        return SecureInputPoller(std::move(inputs));
    }

    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    platform::FakeSecureEventInputProbe probe;
    std::optional<QString> front = QStringLiteral("Terminal");
    bool hasClipboardShortcut = true;
    std::vector<QString> flashes;
};

TEST_F(SecureInputPollerTest, FlashesOncePerEpisodeEveryOneAndAHalfSeconds)
{
    SecureInputPoller poller = makePoller();
    poller.start();
    probe.enabled = true;
    queue.advance(1.4);
    EXPECT_TRUE(flashes.empty()) << "looked before its first interval";
    queue.advance(0.1);
    ASSERT_EQ(flashes.size(), 1u);
    EXPECT_EQ(flashes[0], QStringLiteral("Clipboard history is paused \u2014 Secure Input is on, maybe Terminal or a "
                                         "password field"));
    queue.advance(6); // still on: no second notice
    probe.enabled = false;
    queue.advance(1.5);
    probe.enabled = true;
    queue.advance(1.5);
    EXPECT_EQ(flashes.size(), 2u) << "off then on again is a new episode";

    poller.stop();
    probe.enabled = false;
    queue.advance(1.5);
    probe.enabled = true;
    queue.advance(3);
    EXPECT_EQ(flashes.size(), 2u) << "a stopped poller looks no more";
}

TEST_F(SecureInputPollerTest, WithoutTheClipboardShortcutTheBroadNoticeNamesTheFrontApplication)
{
    hasClipboardShortcut = false;
    front.reset();
    SecureInputPoller poller = makePoller();
    probe.enabled = true;
    EXPECT_EQ(poller.tick(), QStringLiteral("Shortcuts are paused while Secure Input is on somewhere"));
    probe.enabled = false;
    EXPECT_EQ(poller.tick(), std::nullopt);
    front = QStringLiteral("Keyring");
    probe.enabled = true;
    EXPECT_EQ(poller.tick(),
              QStringLiteral("Shortcuts are paused \u2014 Secure Input is on, maybe Keyring or a password field"));
}

} // namespace

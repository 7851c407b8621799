/*
 * Checks three related parts of how shortcut trouble is told to the user: a check that waits for a
 * test press, the notice for Secure Input, and the detector that speaks this notice once per
 * episode. The arrival check goes from idle to waiting on begin(), then to arrived by
 * noteTriggered() or to did-not-arrive by timedOut(). Its sentence is built from that state and
 * from a callback about the key grab, so the words can change while the state does not.
 */
#include "FerrickCore/HotkeyArrivalCheck.h"
#include "FerrickCore/SecureEventInputEdgeDetector.h"
#include "FerrickCore/SecureEventInputNotice.h"

#include <gtest/gtest.h>

using namespace ferrick::core;

namespace {

class HotkeyArrivalCheckTest : public ::testing::Test
{
protected:
    HotkeyArrivalCheckTest()
    {
        // Set in the constructor body, when `changes` is already built: it is declared after
        // `check`, yet this handler writes into it.
        check.setOnChange([this](HotkeyArrivalState state) { changes.push_back(state); });
    }
    bool grabbing = true;
    // Reads `grabbing` through `this` instead of keeping a copy, so a test can flip the flag after
    // the check is built.
    HotkeyArrivalCheck check{[this] { return grabbing; }};
    std::vector<HotkeyArrivalState> changes;
};

TEST_F(HotkeyArrivalCheckTest, FollowsBeginTriggerTimeoutAndReset)
{
    EXPECT_FALSE(check.noteTriggered()) << "no test press while idle";
    check.timedOut();
    check.reset();
    EXPECT_TRUE(changes.empty());

    check.begin();
    check.begin();
    EXPECT_EQ(changes, std::vector{HotkeyArrivalState::Waiting}) << "a second begin while waiting changes nothing";
    EXPECT_TRUE(check.noteTriggered());
    EXPECT_FALSE(check.noteTriggered()) << "only the first press is the test press";
    check.timedOut();
    EXPECT_EQ(check.state(), HotkeyArrivalState::Arrived) << "a late timeout leaves an arrived check alone";

    check.begin(); // restarts from arrived
    // The timeout counts here because the check is waiting again; the same call above came after
    // the arrival and was ignored.
    check.timedOut();
    check.reset();
    EXPECT_EQ(changes, (std::vector{HotkeyArrivalState::Waiting, HotkeyArrivalState::Arrived,
                                    HotkeyArrivalState::Waiting, HotkeyArrivalState::DidNotArrive,
                                    HotkeyArrivalState::Idle}));
}

// What is true on X11: no grant is needed, the key grab either runs or
// not, and a chord that does not arrive while it runs is held elsewhere.
TEST_F(HotkeyArrivalCheckTest, ResultSentenceFollowsTheKeyGrabAtTheMomentOfAsking)
{
    EXPECT_EQ(check.spokenResult(), std::nullopt);
    check.begin();
    EXPECT_EQ(check.spokenResult(), QStringLiteral("Press it now…"));
    check.noteTriggered();
    // From here only the grab flag moves and the state stays arrived, so a sentence stored at the
    // moment of arrival would fail one of the next two checks.
    grabbing = false;
    EXPECT_EQ(check.spokenResult(), QStringLiteral("It reached Ondrel, but this display doesn't let Ondrel take "
                                                   "shortcuts, so the app in front gets the keys too"));
    grabbing = true; // the grab started without any state change
    EXPECT_EQ(check.spokenResult(), QStringLiteral("It reaches Ondrel"));

    check.begin();
    check.timedOut();
    EXPECT_EQ(check.spokenResult(), QStringLiteral("Nothing arrived — another program on this computer is holding it"));
    grabbing = false;
    EXPECT_EQ(check.spokenResult(), QStringLiteral("Nothing arrived — this display doesn't let Ondrel take shortcuts, "
                                                   "so it hears them only while one of its windows is in front"));
    for (const bool running : {true, false}) {
        grabbing = running;
        EXPECT_FALSE(check.spokenResult()->contains(QStringLiteral("Accessibility"))) << "no grant is asked for";
    }
}

TEST(SecureEventInputNoticeTest, NamesTheLikelyCulpritWhenKnown)
{
    struct Row {
        const char *name;
        bool enabled;
        std::optional<QString> front;
        SecureEventInputNotice expected;
        std::optional<QString> broad, forClipboard;
    };
    // A name matters only while Secure Input is on: the first row has one and still gives no text.
    // An empty name counts as none, so the last two rows expect the same sentences, not one with a
    // gap where the name goes.
    const Row rows[] = {
        {"off", false, QStringLiteral("Terminal"), {SecureEventInputNotice::Clear{}}, std::nullopt, std::nullopt},
        {"onWithName", true, QStringLiteral("Terminal"), {SecureEventInputNotice::Likely{QStringLiteral("Terminal")}},
         QStringLiteral("Shortcuts are paused — Secure Input is on, maybe Terminal or a password field"),
         QStringLiteral("Clipboard history is paused — Secure Input is on, maybe Terminal or a password field")},
        {"onEmptyName", true, QString(), {SecureEventInputNotice::Unknown{}},
         QStringLiteral("Shortcuts are paused while Secure Input is on somewhere"),
         QStringLiteral("Clipboard history is paused while Secure Input is on somewhere")},
        {"onNoName", true, std::nullopt, {SecureEventInputNotice::Unknown{}},
         QStringLiteral("Shortcuts are paused while Secure Input is on somewhere"),
         QStringLiteral("Clipboard history is paused while Secure Input is on somewhere")},
    };
    for (const auto &row : rows) {
        const auto notice = SecureEventInputNotice::make(row.enabled, row.front);
        EXPECT_EQ(notice, row.expected) << row.name;
        EXPECT_EQ(notice.broadNotice(), row.broad) << row.name;
        EXPECT_EQ(notice.notice(QStringLiteral("Clipboard history")), row.forClipboard) << row.name;
    }
}

TEST(SecureEventInputEdgeDetectorTest, AnswersOncePerEpisode)
{
    SecureEventInputEdgeDetector detector;
    const auto name = std::optional<QString>(QStringLiteral("Safari"));
    // A new detector counts as off, so being on at the first poll already starts an episode. The
    // false poll further down ends it and lets the next true one answer again, with the name given
    // at that poll.
    EXPECT_EQ(detector.poll(true, name),
              QStringLiteral("Shortcuts are paused — Secure Input is on, maybe Safari or a password field"));
    EXPECT_EQ(detector.poll(true, name), std::nullopt);
    EXPECT_EQ(detector.poll(false, name), std::nullopt);
    EXPECT_EQ(detector.poll(true, std::nullopt),
              QStringLiteral("Shortcuts are paused while Secure Input is on somewhere"));

    SecureEventInputEdgeDetector edges;
    std::vector<bool> fired;
    // Only a step from off to on fires: the second and the fifth sample. The third is still on,
    // and the drop to off stays silent.
    for (bool on : {false, true, true, false, true})
        fired.push_back(edges.fired(on));
    EXPECT_EQ(fired, (std::vector<bool>{false, true, false, false, true}));
}

} // namespace

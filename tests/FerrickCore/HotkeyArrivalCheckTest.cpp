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
        check.setOnChange([this](HotkeyArrivalState state) { changes.push_back(state); });
    }
    bool trusted = true;
    HotkeyArrivalCheck check{[this] { return trusted; }};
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
    check.timedOut();
    check.reset();
    EXPECT_EQ(changes, (std::vector{HotkeyArrivalState::Waiting, HotkeyArrivalState::Arrived,
                                    HotkeyArrivalState::Waiting, HotkeyArrivalState::DidNotArrive,
                                    HotkeyArrivalState::Idle}));
}

TEST_F(HotkeyArrivalCheckTest, ResultSentenceFollowsTrustAtTheMomentOfAsking)
{
    EXPECT_EQ(check.spokenResult(), std::nullopt);
    check.begin();
    EXPECT_EQ(check.spokenResult(), QStringLiteral("Press it now…"));
    check.noteTriggered();
    trusted = false;
    EXPECT_TRUE(check.spokenResult()->startsWith(QStringLiteral("It reached this window — Ondrel doesn't have")));
    trusted = true; // granted without any state change
    EXPECT_EQ(check.spokenResult(), QStringLiteral("It reaches Ondrel"));

    check.begin();
    check.timedOut();
    EXPECT_EQ(check.spokenResult(), QStringLiteral("Nothing arrived — something else on this computer is taking it"));
    trusted = false;
    EXPECT_EQ(check.spokenResult(),
              QStringLiteral("Nothing arrived — Ondrel doesn't have Accessibility yet, so it can't hear shortcuts "
                             "outside its own window until you grant it in Settings"));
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
    EXPECT_EQ(detector.poll(true, name),
              QStringLiteral("Shortcuts are paused — Secure Input is on, maybe Safari or a password field"));
    EXPECT_EQ(detector.poll(true, name), std::nullopt);
    EXPECT_EQ(detector.poll(false, name), std::nullopt);
    EXPECT_EQ(detector.poll(true, std::nullopt),
              QStringLiteral("Shortcuts are paused while Secure Input is on somewhere"));

    SecureEventInputEdgeDetector edges;
    std::vector<bool> fired;
    for (bool on : {false, true, true, false, true})
        fired.push_back(edges.fired(on));
    EXPECT_EQ(fired, (std::vector<bool>{false, true, false, false, true}));
}

} // namespace

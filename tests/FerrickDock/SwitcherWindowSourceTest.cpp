/*
 * Covers the path from a raw window snapshot to a raised window. The first tests filter snapshots
 * into switcher entries by kind, owner, size, title and display. The next drives the raiser
 * through its fallbacks with a scripted backend that decides which handles can be raised. The last
 * runs the real backend over fake platform services, with a counted wait in place of sleeping.
 */
#include "FerrickDock/LiveSwitcherWindowSource.h"
#include "FerrickDock/WindowRaiser.h"
#include "Platform/RunningWindowList.h"
#include "Platform/fake/FakeRunningWindowList.h"
#include "Platform/fake/FakeWindowActivation.h"

#include <gtest/gtest.h>

namespace ferrick::dock {
namespace {

// The defaults describe a window that passes every rule: regular, viewable, titled, on desktop 0
// and 300 × 200. Each test then changes just the property it is about. The class name carries the
// pid, so it can be recognised later as the app name.
platform::ClientWindow client(quint64 id, qint64 pid, QRect frame = QRect(0, 0, 300, 200))
{
    platform::ClientWindow c;
    c.windowId = id;
    c.pid = pid;
    c.wmClass = QStringLiteral("Class%1").arg(pid);
    c.title = QStringLiteral("Window %1").arg(id);
    c.isRegular = true;
    c.frame = frame;
    c.desktop = 0;
    c.isViewable = true;
    return c;
}

// Stands in for the app lookup. The second value is used as the app's name, which is why an
// untitled window of pid 90 is shown as Class90.
std::pair<std::optional<QString>, QString> byClass(const platform::ClientWindow &c)
{
    return {std::nullopt, c.wmClass};
}

TEST(LiveSwitcherWindowSourceTest, KeepsRegularWindowsOfOthersAndMarksThoseOnScreen)
{
    auto minimised = client(3, 30);
    // A minimised window is still offered, but as off screen.
    minimised.isHidden = true;
    minimised.isViewable = false;
    auto elsewhere = client(4, 40);
    // Desktop 1 is not the current desktop 0 passed below, so this one is kept as off screen too.
    elsewhere.desktop = 1;
    elsewhere.isViewable = false;
    auto sticky = client(5, 50);
    sticky.desktop = platform::ClientWindow::allDesktops;
    auto panel = client(6, 60);
    panel.isRegular = false;
    // Pid 99 is also passed to candidates as the switcher's own process, so this window is left
    // out.
    auto own = client(7, 99);
    // One pixel narrower than the smallest width kept, 40.
    auto tiny = client(8, 80, QRect(0, 0, 39, 300));
    auto blank = client(9, 90);
    blank.title = QStringLiteral("   ");
    auto titled = client(10, 10);
    titled.title = QStringLiteral(" Notes ");
    // Window 2 appears twice and must be listed once, at its first position.
    const std::vector<platform::ClientWindow> snapshot{titled, client(2, 20), minimised, elsewhere, sticky,
                                                       panel,  own,           tiny,      blank,     client(2, 20)};
    const auto windows = LiveSwitcherWindowSource::candidates(snapshot, 0, 99, byClass);
    std::vector<std::pair<std::uint32_t, bool>> seen;
    for (const SwitcherWindow &w : windows)
        seen.emplace_back(w.windowID, w.isOnScreen);
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, bool>>{{10, true}, {2, true}, {3, false}, {4, false},
                                                                  {5, true}, {9, true}}));
    // Whitespace around a real title is kept, while a title of nothing but spaces counts as no
    // title and gives way to the app name.
    EXPECT_EQ(windows[0].title, QStringLiteral(" Notes "));
    EXPECT_EQ(windows[5].title, std::nullopt);
    EXPECT_EQ(windows[5].displayTitle(), QStringLiteral("Class90"));
    EXPECT_FALSE(windows[0].appIsHidden);
}

// One row of the filter table: a window's frame and state, and whether it should be kept.
struct RuleCase {
    const char *name;
    QRect frame;
    bool titled;
    bool onScreen;
    bool kept;
};

// Makes a failing row print its name instead of its raw bytes.
void PrintTo(const RuleCase &c, std::ostream *os)
{
    *os << c.name;
}

class SwitchableWindowRules : public ::testing::TestWithParam<RuleCase>
{
};

/// Two displays side by side, 1000 × 800 each.
const std::vector<QRect> displays{QRect(0, 0, 1000, 800), QRect(1000, 0, 1000, 800)};

TEST_P(SwitchableWindowRules, UntitledSizesAndTheDisplays)
{
    auto window = client(1, 10, GetParam().frame);
    if (!GetParam().titled)
        window.title.clear();
    // Off screen is expressed as a minimised window, leaving the frame as the row gave it.
    if (!GetParam().onScreen) {
        window.isHidden = true;
        window.isViewable = false;
    }
    const auto kept = LiveSwitcherWindowSource::candidates({window}, 0, 99, byClass, displays);
    EXPECT_EQ(kept.size(), GetParam().kept ? 1u : 0u);
}

// A titled window needs 40 in each direction. An untitled one needs more: 80 × 120 is kept, 99 ×
// 99 and 59 × 300 are not, and off screen it is dropped whatever its size. The display rule
// applies to on-screen windows and asks for a real overlap: a frame from x = -300 with width 300
// ends where the first display begins, so it is dropped.
INSTANTIATE_TEST_SUITE_P(
    Rows, SwitchableWindowRules,
    ::testing::Values(
        RuleCase{"TitledSmallest", QRect(10, 10, 40, 40), true, true, true},
        RuleCase{"TitledTooNarrow", QRect(10, 10, 39, 300), true, true, false},
        RuleCase{"UntitledTallEnough", QRect(10, 10, 80, 120), false, true, true},
        RuleCase{"UntitledSquareTooSmall", QRect(10, 10, 99, 99), false, true, false},
        RuleCase{"UntitledTooThin", QRect(10, 10, 59, 300), false, true, false},
        RuleCase{"UntitledOffScreen", QRect(10, 10, 800, 600), false, false, false},
        RuleCase{"TitledOffScreen", QRect(10, 10, 800, 600), true, false, true},
        RuleCase{"AcrossTheTwoDisplays", QRect(900, 100, 300, 200), true, true, true},
        RuleCase{"OnTheSecondDisplay", QRect(1500, 700, 300, 200), true, true, true},
        RuleCase{"BeyondEveryDisplay", QRect(2100, 100, 300, 200), true, true, false},
        RuleCase{"OnlyTouchingTheEdge", QRect(-300, 100, 300, 200), true, true, false},
        RuleCase{"OffScreenBeyondTheDisplays", QRect(-3000, 100, 300, 200), true, false, true}),
    [](const ::testing::TestParamInfo<RuleCase> &i) { return std::string(i.param.name); });

// The displays argument is left out here, so even a frame at x = -5000 is kept.
TEST(LiveSwitcherWindowSourceTest, WithoutDisplaysTheDisplayRuleIsOff)
{
    const auto kept = LiveSwitcherWindowSource::candidates({client(1, 10, QRect(-5000, 0, 300, 200))}, 0, 99, byClass);
    EXPECT_EQ(kept.size(), 1u);
}

/// Raises only the windows it is told to and records every call.
class ScriptedBackend final : public WindowRaiseBackend
{
public:
    std::vector<RaiseWindowRef> listed;
    std::optional<RaiseWindowRef> byToken;
    std::vector<quint64> raisable;
    std::vector<quint64> raisedHandles;
    std::vector<std::pair<std::int32_t, bool>> activations;

    void activate(std::int32_t pid, bool unhide) override { activations.emplace_back(pid, unhide); }
    std::vector<RaiseWindowRef> listedWindows(std::int32_t) override { return listed; }
    std::optional<RaiseWindowRef> findByRemoteToken(std::int32_t, std::uint32_t) override { return byToken; }
    // The handle is recorded before the answer is worked out, so raisedHandles shows failed
    // attempts as well as the successful one.
    bool raise(const RaiseWindowRef &w) override
    {
        raisedHandles.push_back(w.handle);
        return std::find(raisable.begin(), raisable.end(), w.handle) != raisable.end();
    }
};

TEST(WindowRaiserTest, TriesTheWaysInOrder)
{
    SwitcherWindow wanted;
    wanted.windowID = 7;
    wanted.ownerPID = 70;
    wanted.title = QStringLiteral("Doc");
    wanted.frame = QRectF(100, 100, 400, 300);
    wanted.appIsHidden = true;
    using Path = WindowRaiser::Path;

    ScriptedBackend listedBackend;
    // The listed entry carries the wanted id 7, so it matches directly. The single activation
    // passes true because the wanted window's app is hidden.
    listedBackend.listed = {{1, 7u, QStringLiteral("Doc"), std::nullopt}};
    listedBackend.raisable = {1};
    EXPECT_EQ(WindowRaiser(listedBackend).raise(wanted).raisedBy, Path::Listed);
    EXPECT_EQ(listedBackend.activations, (std::vector<std::pair<std::int32_t, bool>>{{70, true}}));

    ScriptedBackend tokenBackend;
    // Handle 1 has the right id but refuses to be raised, so the raiser goes on to the token
    // lookup and gets handle 2. The app is activated twice on this path, against once when the
    // listed window works.
    tokenBackend.listed = {{1, 7u, std::nullopt, std::nullopt}};
    tokenBackend.byToken = RaiseWindowRef{2, 7u, std::nullopt, std::nullopt};
    tokenBackend.raisable = {2};
    EXPECT_EQ(WindowRaiser(tokenBackend).raise(wanted).raisedBy, Path::RemoteToken);
    EXPECT_EQ(tokenBackend.raisedHandles, (std::vector<quint64>{1, 2}));
    EXPECT_EQ(tokenBackend.activations.size(), 2u);

    ScriptedBackend frameBackend;
    // Without ids the match falls to title and frame. Handle 2 is off by 2, -2, 2 and 0 from the
    // wanted frame and still matches; handle 1 has the title but a distant frame, and handle 3 the
    // exact frame but another title.
    frameBackend.listed = {{1, std::nullopt, QStringLiteral("Doc"), QRectF(0, 0, 10, 10)},
                           {2, std::nullopt, QStringLiteral("Doc"), QRectF(102, 98, 402, 300)},
                           {3, std::nullopt, QStringLiteral("Other"), QRectF(100, 100, 400, 300)}};
    frameBackend.raisable = {1, 2};
    EXPECT_EQ(WindowRaiser(frameBackend).raise(wanted).raisedBy, Path::TitleAndFrame);
    EXPECT_EQ(frameBackend.raisedHandles, (std::vector<quint64>{2}));

    // Handle 2 now refuses, so the search widens to the title alone and reaches handle 1, whose
    // frame no longer counts.
    frameBackend.raisable = {1};
    frameBackend.raisedHandles.clear();
    EXPECT_EQ(WindowRaiser(frameBackend).raise(wanted).raisedBy, Path::TitleOnly);
    EXPECT_EQ(frameBackend.raisedHandles, (std::vector<quint64>{2, 1}));

    frameBackend.raisable = {};
    // When nothing can be raised, the outcome equals a default one. Without a title neither title
    // path can match, and the app has merely been activated.
    EXPECT_EQ(WindowRaiser(frameBackend).raise(wanted), WindowRaiser::Outcome{});
    wanted.title.reset();
    EXPECT_EQ(WindowRaiser(frameBackend).raise(wanted).description(), QStringLiteral("activatedOnly"));
}

TEST(EwmhWindowRaiseBackendTest, ListsByProcessAndConfirmsActivation)
{
    platform::FakeRunningWindowList windows;
    auto a = client(11, 5);
    auto b = client(12, 6);
    auto unnamed = client(13, 0);
    // A window with no pid is listed under process 0.
    unnamed.pid.reset();
    windows.windows = {a, b, unnamed};
    platform::FakeWindowActivation activation;
    int waits = 0;
    // The injected wait returns at once, so the test counts polls without taking real time.
    EwmhWindowRaiseBackend backend(windows, activation, [&](double) { ++waits; });
    ASSERT_EQ(backend.listedWindows(5).size(), 1u);
    EXPECT_EQ(backend.listedWindows(5).front().windowID, 11u);
    EXPECT_EQ(backend.listedWindows(0).front().windowID, 13u);
    // Activation is confirmed at the first look, before any wait.
    EXPECT_TRUE(backend.raise({11, 11u, std::nullopt, std::nullopt}));
    EXPECT_EQ(waits, 0);
    // A window manager that never activates it: false after half a second of polls.
    activation.activatesImmediately = false;
    EXPECT_FALSE(backend.raise({12, 12u, std::nullopt, std::nullopt}));
    // 25 polls over half a second means one every 0.02 s.
    EXPECT_EQ(waits, 25);
}

} // namespace
} // namespace ferrick::dock

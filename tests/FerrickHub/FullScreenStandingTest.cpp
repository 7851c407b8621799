// How a hub surface's window stands toward the active full-screen window:
// hidden beside it, kept above it or unaffected, from the "Hide in fullscreen
// apps" setting, the display the full-screen window is on and the glance.
#include "NotchSurfaceFixture.h"

#include "FerrickHub/BubbleSurface.h"
#include "FerrickHub/FullScreenVisibilitySettings.h"

#include "Platform/fake/FakeFullScreenWindowObserver.h"

#include <gtest/gtest.h>

namespace ferrick::hub::testsupport {
namespace {

using platform::FullScreenWindow;

// Any non-zero value would do: the tests read keptAbove() == 0 as "above no window", so the id
// must differ from 0.
constexpr quint64 fullScreenId = 0x3a00007;

/// The notch surface's display (1, the fixture's main display) and a second
/// one to its right (2).
platform::ScreenInfo secondScreen()
{
    // Its left edge at x = 1512 is where the 1512 wide main display ends, so the two displays
    // touch without overlapping.
    return platform::FakeScreenService::makeScreen(2, {{1512, 0}, {1920, 1080}});
}

// Makes a full-screen window that fills the given display, so its frame and its display number
// agree. A number other than 1 gets the second display's frame.
FullScreenWindow fullScreenOn(quint32 display)
{
    const core::Rect frame = display == 1 ? core::Rect{{0, 0}, {1512, 982}} : secondScreen().frame;
    return {fullScreenId, frame, display};
}

// Ties a notch surface to a fake observer: a test changes fullScreen and the surface built by
// notch() reacts within the same call, so the checks can follow directly without an event loop.
class FullScreenStandingFixture : public NotchSurfaceFixture
{
protected:
    FullScreenStandingFixture() { screens.setScreens({mainScreen(), secondScreen()}); }

    HubPlatformServices servicesWithFullScreen()
    {
        HubPlatformServices s = services();
        s.fullScreenWindows = &fullScreen;
        return s;
    }
    // Builds the surface on first use, not in the constructor, so that a test can set a
    // full-screen window before the surface exists. Later calls return the same surface.
    NotchSurface &notch()
    {
        if (!m_notch)
            m_notch = std::make_unique<NotchSurface>(servicesWithFullScreen(), std::nullopt, scheduler, reader);
        return *m_notch;
    }

    // Declared before m_notch and so destroyed after it: the surface's services hold a plain
    // pointer to this observer.
    platform::FakeFullScreenWindowObserver fullScreen;

private:
    std::unique_ptr<NotchSurface> m_notch;
};

enum class Glance { None, Shown, Ambient };
enum class Where { Nowhere, ThisDisplay, OtherDisplay };
// The three outcomes exclude each other. Shown means visible with keptAbove() at 0, Hidden means
// not visible and marked as hidden beside the window, KeptAbove means visible with the window's id
// in keptAbove().
enum class Expect { Shown, Hidden, KeptAbove };

struct StandingCase {
    const char *name;
    bool hides;
    Where fullScreen;
    Glance glance;
    Expect expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const StandingCase &row, std::ostream *out) { *out << row.name; }

class FullScreenStandingTableTest : public FullScreenStandingFixture,
                                    public ::testing::WithParamInterface<StandingCase>
{
};

// Presents content first so that a panel exists, then applies the setting and the glance, and
// brings in the full-screen window last. The standing is thus decided for a panel that was already
// on screen.
TEST_P(FullScreenStandingTableTest, SettingDisplayAndGlanceDecideTheStanding)
{
    const StandingCase &c = GetParam();
    notch().present(content(QStringLiteral("A")));
    notch().fullScreenVisibility().setHidesInFullScreenApps(c.hides);
    // The ambient flag goes in before the text, so the glance arrives with its kind already known.
    // Shown and Ambient use the same text and differ in this flag alone.
    notch().setCompactGlanceIsAmbient(c.glance == Glance::Ambient);
    notch().setCompactGlanceText(c.glance == Glance::None ? std::nullopt : std::optional(QStringLiteral("Standup")));
    if (c.fullScreen != Where::Nowhere)
        fullScreen.setActiveFullScreenWindow(fullScreenOn(c.fullScreen == Where::ThisDisplay ? 1 : 2));

    // Stops the test here if there is no panel, as the lines below dereference it.
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->isVisible(), c.expected != Expect::Hidden);
    EXPECT_EQ(panel()->isHiddenBesideFullScreen(), c.expected == Expect::Hidden);
    EXPECT_EQ(panel()->keptAbove(), c.expected == Expect::KeptAbove ? fullScreenId : 0);
}

// Twelve of the 18 combinations (2 settings, 3 places, 3 glances). The ambient glance is tried
// where it matters, with the window on this display: it does not save the panel from hiding when
// the setting hides, and it changes nothing when the setting keeps the panel above. Row names
// become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Rows, FullScreenStandingTableTest,
    ::testing::Values(
        StandingCase{"HidesNoFullScreen", true, Where::Nowhere, Glance::None, Expect::Shown},
        StandingCase{"HidesFullScreenHere", true, Where::ThisDisplay, Glance::None, Expect::Hidden},
        StandingCase{"HidesFullScreenElsewhere", true, Where::OtherDisplay, Glance::None, Expect::Shown},
        StandingCase{"HidesFullScreenHereWithGlance", true, Where::ThisDisplay, Glance::Shown, Expect::KeptAbove},
        StandingCase{"HidesFullScreenHereWithAmbientGlance", true, Where::ThisDisplay, Glance::Ambient,
                     Expect::Hidden},
        StandingCase{"HidesFullScreenElsewhereWithGlance", true, Where::OtherDisplay, Glance::Shown, Expect::Shown},
        StandingCase{"HidesNoFullScreenWithGlance", true, Where::Nowhere, Glance::Shown, Expect::Shown},
        StandingCase{"KeepsNoFullScreen", false, Where::Nowhere, Glance::None, Expect::Shown},
        StandingCase{"KeepsFullScreenHere", false, Where::ThisDisplay, Glance::None, Expect::KeptAbove},
        StandingCase{"KeepsFullScreenElsewhere", false, Where::OtherDisplay, Glance::None, Expect::Shown},
        StandingCase{"KeepsFullScreenHereWithGlance", false, Where::ThisDisplay, Glance::Shown, Expect::KeptAbove},
        StandingCase{"KeepsFullScreenHereWithAmbientGlance", false, Where::ThisDisplay, Glance::Ambient,
                     Expect::KeptAbove}),
    [](const auto &info) { return std::string(info.param.name); });

using FullScreenStandingTest = FullScreenStandingFixture;

// Goes through hidden, kept above, hidden and shown on one panel, so each step starts from the
// state the last one left. The setting is never touched, which means the surface hides by default.
TEST_F(FullScreenStandingTest, HiddenPanelComesBackWhenTheWindowLeavesFullScreenOrAGlanceArrives)
{
    notch().present(content(QStringLiteral("A")));
    fullScreen.setActiveFullScreenWindow(fullScreenOn(1));
    ASSERT_FALSE(panel()->isVisible());

    notch().setCompactGlanceText(QStringLiteral("⏺ Recording…"));
    EXPECT_TRUE(panel()->isVisible()) << "a glance shows over the full-screen window";
    EXPECT_EQ(panel()->keptAbove(), fullScreenId);
    notch().setCompactGlanceText(std::nullopt);
    EXPECT_FALSE(panel()->isVisible()) << "the glance gone, the notch hides again";
    // The id must be cleared along with the visibility, or the panel would still count as raised
    // over a window it now hides beside.
    EXPECT_EQ(panel()->keptAbove(), 0u);

    fullScreen.setActiveFullScreenWindow(std::nullopt);
    EXPECT_TRUE(panel()->isVisible()) << "left full screen or lost activation";
    EXPECT_FALSE(panel()->isHiddenBesideFullScreen());
}

// Flips the setting while the full-screen window stays put, so the change of the setting alone has
// to make the surface work out its standing again.
TEST_F(FullScreenStandingTest, SwitchingTheSettingHidesOrRaisesAtOnce)
{
    notch().present(content(QStringLiteral("A")));
    fullScreen.setActiveFullScreenWindow(fullScreenOn(1));
    ASSERT_FALSE(panel()->isVisible());
    notch().fullScreenVisibility().setHidesInFullScreenApps(false);
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->keptAbove(), fullScreenId);
    notch().fullScreenVisibility().setHidesInFullScreenApps(true);
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_EQ(panel()->keptAbove(), 0u);
}

// Here the window comes before the panel, the reverse of the table's order.
TEST_F(FullScreenStandingTest, APanelBuiltBesideAFullScreenWindowStartsHiddenAndOneClosedMeanwhileStaysClosed)
{
    fullScreen.setActiveFullScreenWindow(fullScreenOn(1));
    notch().present(content(QStringLiteral("A")));
    ASSERT_NE(panel(), nullptr);
    EXPECT_FALSE(panel()->isVisible()) << "the new window is hidden from the start";
    // A count of 0 shows that the panel was never brought to the front, not even for a moment
    // before being hidden.
    EXPECT_EQ(panel()->orderFrontCount, 0);

    // Ordered out while hidden: the end of the full-screen window must not bring it back.
    panel()->orderOut();
    fullScreen.setActiveFullScreenWindow(std::nullopt);
    EXPECT_FALSE(panel()->isVisible());
    // An explicit order to the front still works, so the earlier close did not leave the panel
    // stuck out of sight.
    panel()->orderFrontRegardless();
    EXPECT_TRUE(panel()->isVisible());
}

TEST_F(FullScreenStandingTest, TheBubbleHidesBesideAFullScreenWindowOnItsDisplay)
{
    BubbleSurface bubble(servicesWithFullScreen(), std::nullopt, reader);
    bubble.present(content(QStringLiteral("A")));
    // The cast is unchecked: it holds as long as the services hand the bubble a fake panel.
    auto *orb = static_cast<platform::FakePanelWindow *>(bubble.window());
    ASSERT_NE(orb, nullptr);
    ASSERT_TRUE(orb->isVisible());
    fullScreen.setActiveFullScreenWindow(fullScreenOn(1));
    EXPECT_FALSE(orb->isVisible());
    // Moves the window straight from display 1 to display 2 without clearing it between, so the
    // bubble must compare displays on each change and not just react to the window going away.
    fullScreen.setActiveFullScreenWindow(fullScreenOn(2));
    EXPECT_TRUE(orb->isVisible()) << "a full-screen window on another display leaves it alone";
    EXPECT_EQ(orb->keptAbove(), 0u);
}

// Uses surface(), not notch(), because only notch() passes the observer to the surface. Without
// one, no window is reported beside it and the panel stays visible.
TEST_F(FullScreenStandingTest, WithoutAnObserverNothingIsHidden)
{
    surface().present(content(QStringLiteral("A")));
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(surface().fullScreenWindowBeside(), std::nullopt);
}

} // namespace
} // namespace ferrick::hub::testsupport

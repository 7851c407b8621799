/*
 * Drives a bubble surface through presenting, hovering, clicking, dragging, expanding and changing
 * form, with fake platform services in place of real windows and input. Tests set the pointer and
 * button, send a mouse event or hover change, advance the manual queue, and then read the
 * resulting window frame, form, phase or callback. Form, strip settings and providers are set
 * before the step that needs them, and a window exists only after present(). Frames use
 * coordinates whose y grows upwards, while widget geometry grows downwards. Accessibility is
 * checked through Qt's own interfaces, including the press action.
 */
#include "FerrickHub/BubbleOrbView.h"
#include "FerrickHub/BubbleStripSettings.h"
#include "FerrickHub/BubbleSurface.h"
#include "FerrickHub/BubbleTooltipPanel.h"
#include "FerrickHub/FullScreenVisibilitySettings.h"
#include "FerrickHub/HubView.h"
#include "FerrickHub/SideNotchView.h"

#include "FerrickCore/LiveAccessibilityDisplayReader.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickDesign/DSFontFactory.h"
#include "FerrickDesign/DSFontRegistry.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSTextRoom.h"
#include "FerrickDesign/ThemeStore.h"
#include "FerrickCore/EnumTraits.h"
#include "FerrickHub/BubbleTooltip.h"
#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/FakeAccessibilityDisplayOptions.h"
#include "Platform/fake/FakeEventMonitors.h"
#include "Platform/fake/FakePanelWindow.h"
#include "Platform/fake/FakeScreenService.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>

#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace ferrick;
using namespace ferrick::hub;
using core::HubPresentationState;
using core::Point;
using core::Rect;
using Kind = platform::PanelMouseEventKind;

namespace {

/// A bubble on a 1512 x 982 display without a housing (its visible frame
/// 1512 x 944 above a 38-point dock), over fake panels, monitors and a manual
/// queue; the pointer and the left button are the test's.
class BubbleSurfaceTest : public ::testing::Test
{
protected:
    // The display has to be set before the surface is built, and the hooks are replaced before any
    // test calls present(), so no test reads the real pointer or opens a real menu. 4242 is the id
    // the surface takes as its own application.
    BubbleSurfaceTest()
    {
        platform::ScreenInfo screen = platform::FakeScreenService::makeScreen(1, {{0, 0}, {1512, 982}});
        screen.workArea = Rect{{0, 38}, {1512, 944}};
        screens.setScreens({screen}, screen);
        surface = std::make_unique<BubbleSurface>(
            HubPlatformServices{screens, panels, globalEvents, frontApp, localEvents, queue, defaults, &accessibility,
                                4242},
            std::nullopt, reader);
        surface->pointerLocation = [this] { return pointer; };
        surface->isLeftButtonDown = [this] { return buttonDown; };
        surface->mediaTime = [this] { return clock.now(); };
        // The menu is only recorded, never opened, so tests must emit aboutToShow and aboutToHide
        // themselves.
        surface->popUpMenu = [this](QMenu &menu, QPoint, QWidget *window) {
            shownMenu = &menu;
            shownFor = window;
        };
        surface->onClick = [this] { ++clicks; };
    }

    // Null until present() has built a window. The cast holds because the windows come from the
    // fake panel factory.
    platform::FakePanelWindow *window() const { return static_cast<platform::FakePanelWindow *>(surface->window()); }
    static core::HubContent content(const QString &text = {})
    {
        return {core::HubContentID::make(), core::ModuleID::Hub, text, core::HubContentLifetime::liveActivity};
    }
    // The event kind carries no position, so the pointer must be moved first: the surface reads it
    // back through pointerLocation.
    void press(Kind kind, Point at)
    {
        pointer = at;
        surface->handleWindowMouse(kind);
    }
    /// Runs the queue (timers, the drag's frames) for `seconds` in 1/60 s steps.
    void run(double seconds)
    {
        // Small steps let repeating timers and drag frames fire in turn, as they would on a
        // display. The step count is truncated: 0.5 s gives 30 steps.
        for (int i = 0; i < int(seconds * 60); ++i)
            queue.advance(1.0 / 60);
    }

    platform::CaptureLogSink::Installed log;
    platform::MemoryDefaultsStore defaults;
    platform::FakeScreenService screens;
    platform::FakePanelWindowFactory panels;
    platform::FakeGlobalEventMonitor globalEvents;
    platform::FakeFrontApplicationObserver frontApp;
    platform::FakeLocalEventMonitor localEvents;
    platform::ManualClock clock{1000};
    // Built on the clock above it, so the declaration order of the two matters; the reader needs
    // the accessibility options before it in the same way.
    platform::ManualMainQueue queue{clock};
    platform::FakeAccessibilityDisplayOptions accessibility;
    core::LiveAccessibilityDisplayReader reader{accessibility};
    // Declared after the fakes, so it is destroyed before them and can still reach them while it
    // is torn down.
    std::unique_ptr<BubbleSurface> surface;
    Point pointer;
    bool buttonDown = false;
    QMenu *shownMenu = nullptr;
    QWidget *shownFor = nullptr;
    int clicks = 0;
};

TEST_F(BubbleSurfaceTest, PresentShowsTheOrbAtTheRightEdgeAndAGlanceWidensIt)
{
    EXPECT_EQ(surface->window(), nullptr);
    surface->present(content());
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(surface->builtForm(), BubbleForm::Button);
    // The orb is 40 wide with a margin of 16, so x = 1512 - 56 = 1456. Vertically, 36 is kept free
    // at both ends of the 944-point work area, which leaves 872: 38 + 36 + 523.2 - 20 = 577.2,
    // rounded to 577.
    EXPECT_EQ(window()->frame(), (Rect{{1512 - 56, std::round(38 + 36 + 0.6 * 872 - 20)}, {40, 40}}));
    EXPECT_EQ(window()->level(), 27);
    EXPECT_EQ(window()->collectionBehavior(), 81);

    surface->setCompactGlanceText(QStringLiteral("⏺ Recording…"));
    EXPECT_GT(window()->frame().width(), 96);
    // The pill grows to the left: its right edge keeps the 16-point margin.
    EXPECT_EQ(window()->frame().maxX(), 1512 - 16);
    EXPECT_EQ(window()->collectionBehavior(), 337) << "a recording stays visible over full-screen windows";
    EXPECT_TRUE(surface->orbView()->isPulsing());
    // The change has to reach an orb that is already pulsing, not just the next one to be built.
    accessibility.setReduceMotion(true);
    EXPECT_FALSE(surface->orbView()->isPulsing());
}

TEST_F(BubbleSurfaceTest, TheOrbIsOneButtonWithTheGlanceAsItsValueThatPressesAsAClickDoes)
{
    surface->present(content());
    ASSERT_NE(surface->orbView(), nullptr);
    QAccessibleInterface *orb = QAccessible::queryAccessibleInterface(surface->orbView());
    ASSERT_NE(orb, nullptr);
    EXPECT_EQ(orb->role(), QAccessible::Button);
    EXPECT_EQ(orb->text(QAccessible::Name), QStringLiteral("Ondrel"));
    EXPECT_EQ(orb->text(QAccessible::Description), QStringLiteral("Opens the Ondrel panel. Drag to move it to the other edge."));
    // Without a glance the value is empty; the name stays the same either way, so a screen reader
    // hears the glance as a change of value.
    EXPECT_EQ(orb->text(QAccessible::Value), QString());
    EXPECT_EQ(orb->childCount(), 0);

    surface->setCompactGlanceText(QStringLiteral("⏺ Recording…"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(surface->orbView())->text(QAccessible::Value),
              QStringLiteral("⏺ Recording…"));

    // The interface is queried again after the glance changed, rather than relying on the pointer
    // taken before it.
    orb = QAccessible::queryAccessibleInterface(surface->orbView());
    ASSERT_NE(orb->actionInterface(), nullptr);
    EXPECT_EQ(orb->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
    // The press goes through the same onClick callback as the mouse, without any mouse event.
    orb->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);
}

TEST_F(BubbleSurfaceTest, ExpansionNeedsAProviderAndShowsItsContentInThePanel)
{
    surface->present(content());
    surface->transition(HubPresentationState::Expanded);
    // A refused expansion leaves the state at Compact, is counted and is logged as an error, so a
    // missing provider can't open an empty panel.
    EXPECT_EQ(surface->refusedExpansions(), 1);
    EXPECT_EQ(surface->presentationState(), HubPresentationState::Compact);
    EXPECT_TRUE(log.sink().contains(platform::LogLevel::Error,
                                    QStringLiteral("refused to expand: there is no expanded-content provider")));

    surface->setExpandedContentProvider([] { return new QLabel(QStringLiteral("panel")); });
    // The order used here is provider first, then active, then the transition that builds the
    // content.
    surface->setExpandedContentActive(true);
    surface->transition(HubPresentationState::Expanded);
    EXPECT_TRUE(surface->isShowingExpandedPanel());
    EXPECT_EQ(window()->frame(), surface->expandedBounds());
    EXPECT_EQ(window()->frame().maxX(), 1512 - 16);
    ASSERT_NE(surface->hubView()->expandedContent(), nullptr);
    EXPECT_TRUE(window()->acceptsKeyboard());

    // Dismissal: a click inside does nothing, outside asks once, never while a menu is open.
    int dismissals = 0;
    // The callback only counts and doesn't close the panel, so the surface stays expanded and a
    // later signal can ask again.
    surface->onResignKeyDismiss = [&] { ++dismissals; };
    globalEvents.sendMouseDown(window()->frame().center());
    localEvents.menuBegan();
    globalEvents.sendMouseDown({10, 10});
    localEvents.menuEnded();
    EXPECT_EQ(dismissals, 0);
    globalEvents.sendMouseDown({10, 10});
    // Activating the surface's own id is ignored, while any other application, here 77, asks for
    // dismissal. With the outside click before it that makes two.
    frontApp.activate(4242);
    frontApp.activate(77);
    EXPECT_EQ(dismissals, 2);
}

TEST_F(BubbleSurfaceTest, AClickOnTheOrbCallsOnClickAndHoverShowsTheTooltipAfterHalfASecond)
{
    surface->present(content());
    const Point centre = window()->frame().center();
    press(Kind::LeftDown, centre);
    // A release 2 points from the press is still a click, not a drag.
    press(Kind::LeftUp, {centre.x + 2, centre.y});
    EXPECT_EQ(clicks, 1);

    surface->hoverChanged(true);
    // The delay is bracketed: nothing at 0.4 s, shown by 0.51 s.
    queue.advance(0.4);
    EXPECT_FALSE(surface->tooltipModel()->isVisible());
    queue.advance(0.11);
    ASSERT_TRUE(surface->tooltipModel()->isVisible());
    auto &tip = static_cast<platform::FakePanelWindow &>(surface->tooltipPanel()->window());
    EXPECT_TRUE(tip.isVisible());
    // With y growing upwards, this puts the tooltip 8 points above the orb.
    EXPECT_EQ(tip.frame().minY(), window()->frame().maxY() + 8);
    // It fades in, and out again after a press.
    QVariantAnimation *fade = surface->tooltipPanel()->fade();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(tip.alphaValue(), 0);
    // The animation is stepped by hand, as no event loop runs to advance it. Reaching its end is
    // also what finishes it.
    fade->setCurrentTime(BubbleTooltipPanel::fadeInMs);
    EXPECT_EQ(tip.alphaValue(), 1);
    press(Kind::LeftDown, centre);
    EXPECT_FALSE(surface->tooltipModel()->isVisible()) << "a press hides it at once";
    // The model turned invisible on the press, but the window is hidden only when the fade out has
    // ended.
    fade->setCurrentTime(BubbleTooltipPanel::fadeOutMs);
    EXPECT_FALSE(tip.isVisible());
}

// The tooltip's label is drawn in the style's face and case, and its window
// is as wide as the label drawn so: in Manual "OPEN ONDREL" whole.
TEST_F(BubbleSurfaceTest, TheTooltipReadsInTheStylesCaseAndHasRoomForIt)
{
    // The bundled fonts have to be registered before anything is measured, otherwise the widths
    // would come from fallback faces.
    design::DSFontRegistry::registerBundled();
    platform::FakePanelWindowFactory factory;
    design::AccentStore store(defaults, false);
    BubbleTooltipPanel panel(factory, store, nullptr, false);
    const Rect button{{700, 500}, {40, 40}};
    const Rect visible{{0, 38}, {1512, 944}};
    QWidget *label = panel.window().contentWidget();
    for (const design::StyleKey style :
         {design::StyleKey::Ondrel, design::StyleKey::Manual, design::StyleKey::Sarang, design::StyleKey::Painted}) {
        store.appearance().setStyle(style);
        panel.show(button, visible, false);
        const double width = panel.window().frame().size.width;
        EXPECT_EQ(width, BubbleTooltipPanel::width(style)) << core::rawValue(style).toStdString();
        // The label gets exactly the window's size, so the cut-text check judges the room the
        // tooltip really offers.
        label->resize(int(width), int(BubbleTooltip::height));
        EXPECT_TRUE(design::DSTextRoom::cutTexts(label).empty()) << core::rawValue(style).toStdString();
        EXPECT_TRUE(design::DSTextRoom::miscasedTexts(label).empty()) << core::rawValue(style).toStdString();
        panel.hide(false);
    }
    const design::DSStyledFont manual =
        design::DSFontFactory::styled(design::DSFont::text(12, design::DSWeight::medium), design::StyleKey::Manual);
    EXPECT_EQ(design::DSKit::displayText(BubbleTooltip::text, manual), QStringLiteral("OPEN ONDREL"));
    // The width is the text as displayed, in capitals and in the style's own face, plus 16 points.
    EXPECT_EQ(BubbleTooltipPanel::width(design::StyleKey::Manual),
              design::DSKit::textSize(manual, QStringLiteral("OPEN ONDREL")).width() + 16);
    EXPECT_GT(BubbleTooltipPanel::width(design::StyleKey::Manual), BubbleTooltipPanel::width(design::StyleKey::Ondrel))
        << "measured in the Ondrel face, the capitals would be cut";
}

TEST_F(BubbleSurfaceTest, ATooltipShownAgainWhileFadingOutStaysAndReduceMotionDoesNotFade)
{
    platform::FakePanelWindowFactory factory;
    design::AccentStore store(defaults, false);
    BubbleTooltipPanel panel(factory, store, nullptr, false);
    const Rect button{{1456, 500}, {40, 40}};
    const Rect visible{{0, 38}, {1512, 944}};
    panel.show(button, visible, true);
    panel.fade()->setCurrentTime(BubbleTooltipPanel::fadeInMs);
    panel.hide(true);
    // Stops halfway through the fade out, so the window is partly transparent when it is shown
    // again. Restarting from 0 would flash, and jumping to 1 would skip the fade.
    panel.fade()->setCurrentTime(BubbleTooltipPanel::fadeOutMs / 2);
    panel.show(button, visible, true);
    EXPECT_GT(panel.window().alphaValue(), 0) << "the fade in starts from where the fade out was";
    EXPECT_LT(panel.window().alphaValue(), 1);
    panel.fade()->setCurrentTime(BubbleTooltipPanel::fadeInMs);
    // The interrupted fade out must not hide the window later, once the new fade has run to its
    // end.
    EXPECT_TRUE(panel.window().isVisible());
    EXPECT_EQ(panel.window().alphaValue(), 1);

    panel.hide(false);
    EXPECT_FALSE(panel.window().isVisible()) << "without motion it leaves at once";
    panel.show(button, visible, false);
    EXPECT_TRUE(panel.window().isVisible());
    EXPECT_EQ(panel.window().alphaValue(), 1) << "without motion it shows at once";
}

TEST_F(BubbleSurfaceTest, DraggingTheOrbToTheLeftHalfMovesItToTheLeftEdge)
{
    std::optional<BubbleAnchor> dropped;
    surface->onAnchorDrop = [&](const BubbleAnchor &a) { dropped = a; };
    surface->present(content());
    const Point start = window()->frame().center();
    // The surface can ask for the button's state apart from the mouse events, so the flag is set
    // before the press and cleared before the release.
    buttonDown = true;
    press(Kind::LeftDown, start);
    // Starts at x = 1476 and goes down by 40 to 316, which makes 30 moves. Each is followed by one
    // frame, because the drag advances on the queue and not on the mouse events alone.
    for (double x = start.x; x > 300; x -= 40) {
        press(Kind::LeftDragged, {x, start.y + 100});
        queue.advance(1.0 / 60);
    }
    EXPECT_NE(surface->sideNotchView(), nullptr) << "the drag draws in the orb window";
    EXPECT_EQ(window()->frame().size, (core::Size{40, 40}));
    buttonDown = false;
    // x = 300 lies left of the middle at 756, so the drop picks the left edge.
    press(Kind::LeftUp, {300, start.y + 100});
    // Gives the orb time to settle; the drop, the form and the frame are checked only after that.
    run(2);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->edge(), BubbleEdge::Left);
    EXPECT_EQ(surface->anchor(), *dropped);
    EXPECT_EQ(surface->builtForm(), BubbleForm::Button);
    EXPECT_EQ(surface->sideNotchView(), nullptr) << "the orb shows again";
    EXPECT_EQ(window()->frame().minX(), 16);
    // A press that turned into a drag must not open the panel as well.
    EXPECT_EQ(clicks, 0);
}

TEST_F(BubbleSurfaceTest, TheEdgeNotchFormShowsTheTabAndItsStripOnHover)
{
    auto strip = std::make_shared<BubbleStripSettings>(defaults);
    strip->setMode(StripMode::AlwaysThese);
    // Settings and form are handed over before present(), so the first window built is already the
    // tab.
    surface->stripSettings = strip;
    surface->setForm(BubbleForm::EdgeNotch);
    surface->present(content());
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(surface->builtForm(), BubbleForm::EdgeNotch);
    EXPECT_EQ(window()->frame().size, (core::Size{26, 92}));
    // The tab touches the display's edge, without the 16-point margin of the orb.
    EXPECT_EQ(window()->frame().maxX(), 1512);

    // The pointer is placed first, since entering the window makes the surface read it at once.
    pointer = window()->frame().center();
    window()->onHoverChanged(true); // entering reports the pointer at once
    run(0.5);                       // the hover delay passes
    SideNotchRuntime *runtime = surface->sideNotchRuntime();
    ASSERT_NE(runtime, nullptr);
    ASSERT_EQ(runtime->model().phase(), SideNotchModel::Phase::Strip);
    EXPECT_EQ(runtime->model().cells().size(), 3u); // focus, media, system

    // Its right-click menu holds the strip open while it shows; it belongs to
    // the tab's window (its look is the window's, whoever has the focus).
    press(Kind::RightDown, pointer);
    ASSERT_NE(shownMenu, nullptr);
    EXPECT_EQ(shownMenu->title(), QStringLiteral("Strip"));
    ASSERT_NE(shownFor, nullptr);
    EXPECT_EQ(shownFor, window()->contentWidget());
    // Moving away would normally close the strip within these 2 s; only the open menu keeps it.
    pointer = {700, 300};
    run(2);
    EXPECT_EQ(runtime->model().phase(), SideNotchModel::Phase::Strip);
    // Stands for the menu closing. From here the strip is free to collapse, as the pointer is
    // already away.
    Q_EMIT shownMenu->aboutToHide();
    run(1);
    EXPECT_EQ(runtime->model().phase(), SideNotchModel::Phase::Rest);

    // A glance replaces the tab by the pill, whose right-click asks for the
    // status menu for the pill's window; clearing it brings the tab back.
    surface->setCompactGlanceText(QStringLiteral("Ondrel v1"));
    EXPECT_EQ(surface->builtForm(), BubbleForm::Button);
    QWidget *menuFor = nullptr;
    // The pill's right-click goes to onContextMenu instead of popUpMenu, with the window's widget
    // as the last argument.
    surface->onContextMenu = [&menuFor](int, int, QWidget *w) { menuFor = w; };
    press(Kind::RightDown, window()->frame().center());
    ASSERT_NE(menuFor, nullptr);
    EXPECT_EQ(menuFor, window()->contentWidget());
    surface->setCompactGlanceText(std::nullopt);
    EXPECT_EQ(surface->builtForm(), BubbleForm::EdgeNotch);
}

/// What a screen reader meets at and below `root`, depth first.
std::vector<QAccessibleInterface *> accessibleTree(QAccessibleInterface *root)
{
    std::vector<QAccessibleInterface *> found;
    // Covers both a view without an interface and a null child met during the recursion: each adds
    // nothing.
    if (!root)
        return found;
    found.push_back(root);
    for (int i = 0; i < root->childCount(); ++i) {
        const std::vector<QAccessibleInterface *> below = accessibleTree(root->child(i));
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

TEST_F(BubbleSurfaceTest, TheTabAtRestAndEachStripCellAreButtonsThatPressAsAClickDoes)
{
    auto strip = std::make_shared<BubbleStripSettings>(defaults);
    strip->setMode(StripMode::AlwaysThese);
    // Three pinned modules give the three cells whose order is checked further down.
    strip->setPinned({StripModule::Dictation, StripModule::Clipboard, StripModule::System});
    surface->stripSettings = strip;
    // No reading for the system cell: it speaks its module's word.
    surface->stripSource.readings = [] {
        return std::map<StripModule, StripReading>{
            {StripModule::Dictation, {1, "REC", StripTint::Danger, "Dictation, recording"}},
            {StripModule::Clipboard, {0, "Clips", StripTint::Text, "Clipboard"}}};
    };
    std::vector<StripModule> chosen;
    surface->onStripModule = [&chosen](StripModule module) { chosen.push_back(module); };
    surface->setForm(BubbleForm::EdgeNotch);
    surface->present(content());
    ASSERT_NE(surface->sideNotchView(), nullptr);
    // Walks the tree afresh on every call, since the elements differ between the resting tab and
    // the open strip.
    const auto tree = [this] {
        return accessibleTree(QAccessible::queryAccessibleInterface(surface->sideNotchView()));
    };
    const auto named = [&tree](const QString &name) {
        std::vector<QAccessibleInterface *> found;
        for (QAccessibleInterface *object : tree())
            if (object->text(QAccessible::Name) == name)
                found.push_back(object);
        return found;
    };
    const auto containers = [&tree] {
        std::vector<QAccessibleInterface *> found;
        for (QAccessibleInterface *object : tree())
            if (object->role() == QAccessible::Grouping)
                found.push_back(object);
        return found;
    };
    // Where an element lies in the view (the fake window never shows it on screen).
    const auto box = [](QAccessibleInterface *object) { return static_cast<QWidget *>(object->object())->geometry(); };
    // Used before and after the strip has been open, to prove that the tab returns to the same
    // state. An ASSERT that fails in here leaves only the lambda, so the test itself goes on.
    const auto expectTabAtRest = [&] {
        const std::vector<QAccessibleInterface *> tab = named(QStringLiteral("Ondrel"));
        ASSERT_EQ(tab.size(), 1u) << "one element over the tab";
        EXPECT_EQ(tab[0]->role(), QAccessible::Button);
        EXPECT_EQ(tab[0]->childCount(), 0);
        ASSERT_NE(tab[0]->actionInterface(), nullptr);
        EXPECT_EQ(tab[0]->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
        EXPECT_EQ(box(tab[0]), QRect(0, 0, 26, 92)) << "it covers the tab";
        EXPECT_TRUE(containers().empty()) << "the cells' container is left out at rest";
    };

    expectTabAtRest();
    // Pressed as a screen reader does, it opens the hub as a click on the tab does.
    named(QStringLiteral("Ondrel")).at(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(chosen.empty());

    pointer = window()->frame().center();
    window()->onHoverChanged(true);
    run(0.5);
    ASSERT_EQ(surface->sideNotchRuntime()->model().phase(), SideNotchModel::Phase::Strip);
    // The cells lie in one container named "Ondrel"; the tab's button is gone.
    const std::vector<QAccessibleInterface *> group = named(QStringLiteral("Ondrel"));
    // The name is used by the tab's button at rest and by the container while the strip is open,
    // so exactly one match shows that the two are never offered together.
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(group[0]->role(), QAccessible::Grouping);
    std::vector<QAccessibleInterface *> shown;
    for (int i = 0; i < group[0]->childCount(); ++i)
        shown.push_back(group[0]->child(i));
    QStringList spoken;
    for (QAccessibleInterface *cell : shown) {
        spoken.append(cell->text(QAccessible::Name));
        EXPECT_EQ(cell->role(), QAccessible::Button);
        ASSERT_NE(cell->actionInterface(), nullptr);
        EXPECT_EQ(cell->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
    }
    // The first two names are the spoken texts of their readings; System has no reading and falls
    // back to its module's word.
    EXPECT_EQ(spoken, (QStringList{"Dictation, recording", "Clipboard", "System"}));
    // Top to bottom, each over its own cell.
    ASSERT_EQ(shown.size(), 3u);
    // Widget geometry grows downwards, so a smaller bottom means higher up. The strict comparison
    // also rules out overlap.
    EXPECT_LT(box(shown[0]).bottom(), box(shown[1]).top());
    EXPECT_LT(box(shown[1]).bottom(), box(shown[2]).top());

    shown[1]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(chosen, std::vector<StripModule>{StripModule::Clipboard});
    EXPECT_EQ(clicks, 1) << "a cell opens its module, not the plain panel";

    // Back at rest the tab is one button again and the container is left out.
    pointer = {700, 300};
    run(2);
    ASSERT_EQ(surface->sideNotchRuntime()->model().phase(), SideNotchModel::Phase::Rest);
    expectTabAtRest();
}

TEST_F(BubbleSurfaceTest, TheSideNotchPollsThePointerOnlyWhileItCanMatter)
{
    int polls = 0;
    // Replaces the fixture's hook with one that counts, so each read of the pointer is one poll.
    surface->pointerLocation = [&] {
        ++polls;
        return pointer;
    };
    surface->setForm(BubbleForm::EdgeNotch);
    surface->present(content());
    ASSERT_NE(window(), nullptr);
    // The tab's left edge is at 1512 - 26 = 1486, so this point is at x = 1426, outside the tab
    // but close to it.
    const Point nearTab{window()->frame().minX() - 60, window()->frame().midY()};

    pointer = nearTab;
    run(1);
    EXPECT_GE(polls, 25) << "near the tab: about 30 a second";
    pointer = {300, 300};
    // Lets the last tick at the fast pace pass before the count starts again.
    run(0.2);
    polls = 0;
    run(1);
    EXPECT_LE(polls, 5) << "far from the tab: a few a second";
    polls = 0;
    run(5);
    EXPECT_EQ(polls, 0) << "a pointer resting far away is not polled";
    // With the timer stopped, a single global move observer is all that can wake the poll.
    EXPECT_EQ(globalEvents.moveObserverCount(), 1u) << "waiting for the pointer to move";

    // The first move anywhere brings the poll back, at its pace for where the pointer is.
    pointer = nearTab;
    globalEvents.sendMouseMoved(pointer);
    // The observer is dropped as soon as the poll is back, so the two never watch together.
    EXPECT_EQ(globalEvents.moveObserverCount(), 0u);
    polls = 0;
    run(1);
    EXPECT_GE(polls, 25) << "a move towards the tab is watched closely again";
    pointer = {300, 300};
    run(2);

    surface->setExpandedContentProvider([] { return new QLabel(QStringLiteral("panel")); });
    surface->setExpandedContentActive(true);
    surface->transition(HubPresentationState::Expanded);
    ASSERT_EQ(surface->sideNotchRuntime()->model().phase(), SideNotchModel::Phase::Panel);
    // Leaves time for a poll that was already scheduled to run out before counting.
    run(0.3);
    polls = 0;
    run(1);
    EXPECT_EQ(polls, 0) << "nothing to watch while the panel is open";

    surface->transition(HubPresentationState::Compact);
    pointer = nearTab;
    run(0.3);
    polls = 0;
    run(1);
    EXPECT_GE(polls, 25) << "back at rest the watch resumes";
}

TEST_F(BubbleSurfaceTest, MakeItTheRoundButtonSwitchesTheFormAtOnce)
{
    std::optional<BubbleForm> reported;
    surface->onFormChange = [&](BubbleForm f) { reported = f; };
    surface->setForm(BubbleForm::EdgeNotch);
    surface->present(content());
    press(Kind::RightDown, window()->frame().center());
    // No strip settings were given to this surface, and the tab still offers its menu.
    ASSERT_NE(shownMenu, nullptr);
    const QList<QAction *> actions = shownMenu->actions();
    // Active now: the module items are shown but disabled.
    EXPECT_FALSE(actions.at(3)->isEnabled());
    // The form changes while the menu is still open, with no aboutToHide sent first. The last item
    // is the one that switches to the round button.
    actions.last()->trigger();
    // An empty optional never equals a value, so this fails as well when the callback was not
    // called.
    EXPECT_EQ(reported, BubbleForm::Button);
    EXPECT_EQ(surface->builtForm(), BubbleForm::Button);
}

TEST_F(BubbleSurfaceTest, AFormChosenWhileThePanelIsOpenShowsThePanelInTheNewWindow)
{
    // The side notch's panel is open when the round button is chosen: the
    // orb window built in its place shows the panel's content, not a bare orb
    // stretched over the panel's frame.
    surface->setForm(BubbleForm::EdgeNotch);
    surface->setExpandedContentProvider([] { return new QLabel(QStringLiteral("panel")); });
    surface->present(content());
    surface->setExpandedContentActive(true);
    surface->transition(HubPresentationState::Expanded);
    ASSERT_EQ(surface->builtForm(), BubbleForm::EdgeNotch);
    ASSERT_TRUE(surface->isShowingExpandedPanel());

    // The window is replaced while the state stays Expanded, so the new one must take over the
    // content, the frame and the keyboard, which the checks below follow one by one.
    surface->setForm(BubbleForm::Button);
    EXPECT_EQ(surface->builtForm(), BubbleForm::Button);
    EXPECT_EQ(window()->frame(), surface->expandedBounds());
    EXPECT_TRUE(surface->isShowingExpandedPanel());
    ASSERT_NE(surface->hubView(), nullptr);
    EXPECT_NE(surface->hubView()->expandedContent(), nullptr);
    EXPECT_TRUE(window()->acceptsKeyboard());

    // Closed by the shell, it is the 40-point orb.
    surface->setExpandedContentActive(false);
    // The shell clears the active flag before it asks for Compact; only then is the small frame
    // expected.
    surface->transition(HubPresentationState::Compact);
    EXPECT_EQ(window()->frame(), surface->compactBounds());
    EXPECT_EQ(window()->frame().size.width, 40);
}

TEST_F(BubbleSurfaceTest, WithoutATrayTheTabsMenuCarriesTheStatusMenu)
{
    QMenu status;
    status.addAction(QStringLiteral("Settings\u2026"));
    status.addMenu(QStringLiteral("Keep Awake"));
    QAction *quit = status.addAction(QStringLiteral("Quit Ondrel"));
    int statusOpens = 0;
    QObject::connect(&status, &QMenu::aboutToShow, [&] { ++statusOpens; });
    // Captured by reference, so the test can switch between a tray (null) and no tray (the status
    // menu) without setting the hook again.
    QMenu *offered = nullptr;
    surface->statusMenu = [&] { return offered; };
    surface->setForm(BubbleForm::EdgeNotch);
    surface->present(content());

    // While a tray shows the status menu the tab's menu is the strip's own.
    press(Kind::RightDown, window()->frame().center());
    ASSERT_NE(shownMenu, nullptr);
    const qsizetype stripItems = shownMenu->actions().size();
    EXPECT_FALSE(shownMenu->actions().contains(quit));
    // Ends the first menu before the next right-click, as a real menu would close by itself.
    Q_EMIT shownMenu->aboutToHide();

    // Without one, every status item follows the strip's, the same actions.
    offered = &status;
    // Cleared so that the check after the press proves a new menu was offered and not the old one
    // remembered.
    shownMenu = nullptr;
    press(Kind::RightDown, window()->frame().center());
    ASSERT_NE(shownMenu, nullptr);
    const QList<QAction *> actions = shownMenu->actions();
    // The strip's own items come first, then one separator, then the three status entries, where
    // the submenu counts as one action.
    ASSERT_EQ(actions.size(), stripItems + 1 + status.actions().size());
    EXPECT_TRUE(actions.at(stripItems)->isSeparator());
    // Compares action pointers, not texts: triggering an item here is the same as triggering it in
    // the status menu.
    EXPECT_EQ(actions.mid(stripItems + 1), status.actions());
    EXPECT_EQ(actions.at(stripItems - 1)->text(), QStringLiteral("Make it the round button"));
    // Its own handlers refresh it (ticks, the keep-awake state) as it opens.
    Q_EMIT shownMenu->aboutToShow();
    EXPECT_EQ(statusOpens, 1);
    Q_EMIT shownMenu->aboutToHide();
}

TEST_F(BubbleSurfaceTest, PullingTheTabFarTearsItIntoTheButton)
{
    std::optional<BubbleForm> reported;
    surface->onFormChange = [&](BubbleForm f) { reported = f; };
    surface->setForm(BubbleForm::EdgeNotch);
    surface->present(content());
    const Point start = window()->frame().center();
    buttonDown = true;
    press(Kind::LeftDown, start);
    // Twenty moves of 20 points, each with a frame, then the release at 400 points from the start.
    // The end at x = 1099 is still in the right half, so it is the distance pulled that changes
    // the form, not the side.
    for (double x = start.x; x > start.x - 400; x -= 20) {
        press(Kind::LeftDragged, {x, start.y});
        queue.advance(1.0 / 60);
    }
    buttonDown = false;
    press(Kind::LeftUp, {start.x - 400, start.y});
    // The tear ends in an animation, so the form and the 40-point size are read only after it has
    // had time to finish.
    run(1);
    EXPECT_EQ(reported, BubbleForm::Button);
    EXPECT_EQ(surface->builtForm(), BubbleForm::Button);
    EXPECT_EQ(window()->frame().size, (core::Size{40, 40}));
}

TEST_F(BubbleSurfaceTest, SharedFullScreenSettingsReachEveryBubble)
{
    auto shared = std::make_shared<FullScreenVisibilitySettings>(defaults);
    BubbleSurface second(HubPlatformServices{screens, panels, globalEvents, frontApp, localEvents, queue, defaults,
                                             &accessibility, 4242},
                         std::nullopt, reader);
    surface->setFullScreenVisibility(shared);
    // Registered after the first surface, which is the one checked: a second user of the same
    // settings must not displace the first.
    second.setFullScreenVisibility(shared);
    surface->present(content());
    // Changed after present(), so the new behaviour has to reach a window that already exists.
    shared->setHidesInFullScreenApps(false);
    EXPECT_EQ(window()->collectionBehavior(), 337);
}

TEST_F(BubbleSurfaceTest, WithoutAnyDisplayTheOrbSitsInTheFallbackRectangle)
{
    // The displays are removed before this surface is built. Its compact bounds can be asked for
    // without presenting it.
    screens.setScreens({});
    BubbleSurface lonely(HubPlatformServices{screens, panels, globalEvents, frontApp, localEvents, queue, defaults,
                                             &accessibility, 4242},
                         std::nullopt, reader);
    // The fallback rectangle is 1440 wide, and the orb keeps its usual 16-point margin there.
    EXPECT_EQ(lonely.compactBounds().maxX(), 1440 - 16);
    EXPECT_LE(lonely.compactBounds().maxY(), 876);
}

} // namespace

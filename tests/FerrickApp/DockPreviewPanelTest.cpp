// The dock preview panel over a real controller: where it shows, how the
// pointer dismisses and brings it back, and what its card draws.
#include "FerrickApp/switcher/DockHoverObserver.h"
#include "FerrickApp/switcher/DockPreviewPanel.h"
#include "FerrickApp/switcher/DockPreviewView.h"

#include "../FerrickDock/DockFakes.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickDock/DockPreviewController.h"
#include "Platform/fake/FakeEventMonitors.h"
#include "Platform/fake/FakePanelWindow.h"
#include "Platform/fake/FakeScreenService.h"
#include "Platform/fake/FakeSystemAccentColor.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QVariantAnimation>
#include <QAccessible>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace ferrick::app {
namespace {

using dock::DockCursorGate;
using dock::testsupport::window;

/// A 1000 × 800 display; the icon sits in a bottom dock at desktop (100, 740),
/// 48 × 48: in screen coordinates its top edge is at y = 60.
const dock::DockItemHover icon{QStringLiteral("org.example.App"), QStringLiteral("Example"),
                               QRectF(100, 740, 48, 48)};

class DockPreviewPanelTest : public ::testing::Test
{
protected:
    DockPreviewPanelTest()
    {
        platform::ScreenInfo screen;
        screen.frame = core::Rect{{0, 0}, {1000, 800}};
        screen.isPrimary = true;
        screens.setScreens({screen});
        controller.setGrants(true, true);
        panel = std::make_unique<DockPreviewPanel>(
            controller, DockPreviewPanel::Services{panels, screens, events, queue, &accent, [] { return avoid; },
                                                   [this](const dock::DockWindow &w) { raised.push_back(w.windowID); },
                                                   [](const dock::DockWindow &) {
                                                       QImage image(48, 48, QImage::Format_ARGB32);
                                                       image.fill(Qt::yellow);
                                                       return image;
                                                   },
                                                   &systemAccent, [this] { return compositor; }});
        controller.onHoverChanged = [this] { panel->update(); };
    }

    /// Hovers the icon with two windows: the first captured red, the second failing.
    void showTwo()
    {
        controller.rehover(icon);
        capturer.list({window(1, 800, 600, QStringLiteral("Report")), window(2, 400, 300, QStringLiteral("Notes"))});
        capturer.capture(Qt::red);
        capturer.capture(std::nullopt);
    }
    platform::FakePanelWindow &panelWindow() const { return *panels.last; }
    /// The card: the window's frame less the shadow's margin.
    core::Rect card() const
    {
        const core::Rect frame = panelWindow().frame();
        return {{frame.origin.x + 20, frame.origin.y + 20}, {frame.size.width - 40, frame.size.height - 40}};
    }

    static inline std::optional<core::Rect> avoid;
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    dock::MainQueueHoverDelayScheduling delay{queue};
    dock::MainQueueHoverDelayScheduling deadlines{queue};
    platform::MemoryDefaultsStore defaults;
    dock::testsupport::FakeHoverObserver observer;
    dock::testsupport::ManualCapturer capturer;
    dock::DockPreviewController controller{dock::DockPreviewController::Collaborators{
        observer, capturer, dock::DockPreviewPolicy{}, 320, defaults, delay, deadlines, 2.0, false, false, true}};
    platform::FakePanelWindowFactory panels;
    platform::FakeScreenService screens;
    platform::FakeGlobalEventMonitor events;
    design::AccentStore accent{defaults, true};
    platform::FakeSystemAccentColor systemAccent;
    std::vector<std::uint32_t> raised;
    bool compositor = true;
    std::unique_ptr<DockPreviewPanel> panel;
};

TEST_F(DockPreviewPanelTest, ThePreviewsFollowTheSystemAccentLikeTheHub)
{
    accent.setSelection(design::AccentSelection::System);
    systemAccent.setHex(0xFF9F0A);
    ASSERT_NE(panel->view(), nullptr);
    EXPECT_EQ(design::DesignScope::environment(panel->view()).systemAccentHex, 0xFF9F0Au);
}

TEST_F(DockPreviewPanelTest, ShowsEightPointsAboveTheIconSizedByItsWindows)
{
    avoid.reset();
    showTwo();
    ASSERT_TRUE(panelWindow().isVisible());
    // The card is centred on the icon, then kept on the display; the window
    // holds a clear margin for the card's shadow and takes the pointer only
    // over the card.
    EXPECT_EQ(card(), (core::Rect{{0, 68}, {328, 160}}));
    EXPECT_EQ(panelWindow().inputArea, QRect(20, 20, 328, 160));
    EXPECT_EQ(panel->view()->geometry(), QRect(20, 20, 328, 160));
    EXPECT_EQ(panel->gate().phase(), DockCursorGate::Phase::showing);
    EXPECT_EQ(events.moveObserverCount(), 1u);
    EXPECT_FALSE(panelWindow().acceptsKeyboard());

    // A hub surface in the way pushes the panel above it.
    avoid = core::Rect{{0, 60}, {1000, 100}};
    controller.rehover(icon);
    capturer.list({window(1, 800, 600, QStringLiteral("Report"))});
    EXPECT_EQ(card(), (core::Rect{{24, 160}, {200, 160}}));
    avoid.reset();
}

TEST_F(DockPreviewPanelTest, WithoutACompositorTheWindowIsCutToTheCardAndFollowsTheCompositorOnEachShow)
{
    const auto shadowed = [this] { return panel->view()->graphicsEffect() != nullptr; };
    // Window coordinates: the card sits 20 in from the window's edges.
    const auto expectCutTo = [](const QRegion &shape, int width) {
        EXPECT_TRUE(shape.contains(QPoint(20 + width / 2, 100)));
        EXPECT_TRUE(shape.contains(QPoint(20 + width / 2, 20)));   // the top edge between the corners
        EXPECT_TRUE(shape.contains(QPoint(20, 100)));              // the left edge
        EXPECT_FALSE(shape.contains(QPoint(21, 21)));              // outside the rounded corner
        EXPECT_FALSE(shape.contains(QPoint(20 + width / 2, 10)));  // the margin above the card
        EXPECT_FALSE(shape.contains(QPoint(10, 100)));             // beside it
        EXPECT_FALSE(shape.contains(QPoint(20 + width + 2, 100)));
        EXPECT_FALSE(shape.contains(QPoint(20 + width / 2, 20 + 160 + 2))); // below it
    };
    compositor = false;
    showTwo();
    ASSERT_TRUE(panelWindow().isVisible());
    QWidget *host = panel->view()->window();
    expectCutTo(host->mask(), 328);
    EXPECT_FALSE(shadowed());
    // The pointer still passes through only around the card.
    EXPECT_EQ(panelWindow().inputArea, QRect(20, 20, 328, 160));

    // A compositor started meanwhile: the next show has the whole window and the shadow again.
    compositor = true;
    controller.rehover(icon);
    capturer.list({window(1, 800, 600, QStringLiteral("Report"))});
    ASSERT_TRUE(panelWindow().isVisible());
    EXPECT_TRUE(host->mask().isEmpty());
    EXPECT_TRUE(shadowed());

    // Stopped again: cut to the card of its new size.
    compositor = false;
    controller.rehover(icon);
    capturer.list({window(1, 800, 600, QStringLiteral("Report"))});
    expectCutTo(host->mask(), 200);
    EXPECT_FALSE(shadowed());
}

TEST_F(DockPreviewPanelTest, WithoutACompositorTheCutFollowsTheCardsCornersInEachStyle)
{
    compositor = false;
    // Window coordinates: the card's top-left corner is at (20, 20). Sarang cuts
    // it 9 at 45 degrees; Manual leaves it square.
    accent.appearance().setStyle(design::StyleKey::Sarang);
    showTwo();
    QWidget *host = panel->view()->window();
    EXPECT_FALSE(host->mask().contains(QPoint(23, 24)));
    EXPECT_TRUE(host->mask().contains(QPoint(26, 26)));
    EXPECT_FALSE(host->mask().contains(QPoint(24, 21)));
    EXPECT_TRUE(host->mask().contains(QPoint(30, 21))) << "the top edge starts where the cut ends";

    accent.appearance().setStyle(design::StyleKey::Manual);
    controller.rehover(icon);
    capturer.list({window(1, 800, 600, QStringLiteral("Report"))});
    EXPECT_TRUE(host->mask().contains(QPoint(20, 20)));
    EXPECT_FALSE(host->mask().contains(QPoint(19, 20)));
}

TEST_F(DockPreviewPanelTest, LeavingDismissesAfterTheDebounceUnlessThePointerReturns)
{
    showTwo();
    events.sendMouseMoved({500, 500});
    queue.advance(0.1);
    events.sendMouseMoved({500, 510}); // a second move outside does not restart the wait
    events.sendMouseMoved({124, 100}); // back over the panel
    queue.advance(0.1);
    EXPECT_TRUE(panelWindow().isVisible());

    events.sendMouseMoved({500, 500});
    queue.advance(0.06);
    events.sendMouseMoved({510, 500});
    queue.advance(0.06);
    EXPECT_FALSE(panelWindow().isVisible());
    EXPECT_FALSE(controller.hovered());
    EXPECT_EQ(panel->gate().phase(), DockCursorGate::Phase::armed);
}

TEST_F(DockPreviewPanelTest, ReturningOntoTheIconWithinTwoSecondsShowsItAgain)
{
    showTwo();
    controller.dismissHover();
    ASSERT_EQ(panel->gate().phase(), DockCursorGate::Phase::armed);
    events.sendMouseMoved({124, 30}); // on the icon
    ASSERT_EQ(capturer.listings.size(), 1u);
    capturer.list({window(1, 800, 600, QStringLiteral("Report"))});
    EXPECT_TRUE(panelWindow().isVisible());

    controller.dismissHover();
    queue.advance(2.0);
    EXPECT_EQ(panel->gate().phase(), DockCursorGate::Phase::idle);
    EXPECT_FALSE(panel->lastHover());
    EXPECT_EQ(events.moveObserverCount(), 0u);
    events.sendMouseMoved({124, 30});
    EXPECT_TRUE(capturer.listings.empty());
}

TEST_F(DockPreviewPanelTest, WithThePrimaryRightOfAnotherDisplayThePanelOpensOverItsIconAndStays)
{
    // The primary (1000 × 800) right of a shorter display (1024 × 600, bottoms
    // level): on the desktop the primary spans x 1024…2024, the other display
    // x 0…1024, y 200…800. A bottom dock's button on the primary at desktop x
    // 1124 is 100 in from the primary's left edge.
    platform::ScreenInfo primary;
    primary.frame = core::Rect{{0, 0}, {1000, 800}};
    primary.isPrimary = true;
    platform::ScreenInfo left;
    left.displayNumber = 2;
    left.frame = core::Rect{{-1024, 0}, {1024, 600}};
    screens.setScreens({primary, left});
    screens.setPrimaryQtGeometry(core::Rect{{1024, 0}, {1000, 800}});
    avoid.reset();
    const dock::DockItemHover onPrimary{icon.bundleID, icon.appName, QRectF(1124, 740, 48, 48)};
    controller.rehover(onPrimary);
    capturer.list({window(1, 800, 600, QStringLiteral("Report"))});
    ASSERT_TRUE(panelWindow().isVisible());
    // Centred on the button (screen x 124), 8 above its top (screen y 60).
    EXPECT_EQ(card(), (core::Rect{{24, 68}, {200, 160}}));
    // The pointer resting on the button keeps it open past the debounce.
    events.sendMouseMoved({124, 30});
    queue.advance(0.5);
    EXPECT_TRUE(panelWindow().isVisible());
    EXPECT_TRUE(controller.hovered());

    // A dock along the other display's bottom: the panel opens there, on that display.
    const dock::DockItemHover onLeft{icon.bundleID, icon.appName, QRectF(10, 740, 48, 48)};
    controller.rehover(onLeft);
    capturer.list({window(1, 800, 600, QStringLiteral("Report"))});
    ASSERT_TRUE(panelWindow().isVisible());
    EXPECT_EQ(card(), (core::Rect{{-1024, 68}, {200, 160}}));
    events.sendMouseMoved({-990, 30});
    queue.advance(0.5);
    EXPECT_TRUE(panelWindow().isVisible());
}

TEST_F(DockPreviewPanelTest, SwitchingPreviewsOffForgetsAtOnce)
{
    showTwo();
    controller.setEnabled(false);
    controller.dismissHover();
    EXPECT_FALSE(panelWindow().isVisible());
    EXPECT_EQ(panel->gate().phase(), DockCursorGate::Phase::idle);
    EXPECT_FALSE(panel->lastHover());
    EXPECT_EQ(events.moveObserverCount(), 0u);
}

TEST_F(DockPreviewPanelTest, CardDrawsThumbnailsAndIconsAndAClickRaisesThatWindow)
{
    showTwo();
    DockPreviewView &view = *panel->view();
    const QImage shot = view.grab().toImage();
    shot.save(QStringLiteral("/tmp/ondrel-dock-preview-panel.png"));
    const QRect first = view.cellRect(0);
    const QRect second = view.cellRect(1);
    // Both cells are whole inside the card's 12-point margins, nothing to scroll.
    EXPECT_GE(first.left(), 12);
    EXPECT_LE(second.right(), view.width() - 1 - 12);
    EXPECT_EQ(QColor(shot.pixel(first.left() + 74, first.top() + 54)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(second.left() + 74, second.top() + 54)), QColor(Qt::yellow));

    QTest::mouseClick(&view, Qt::LeftButton, {}, second.center());
    EXPECT_EQ(raised, (std::vector<std::uint32_t>{2}));

    // The pressed look eases in while the button is held and back out after.
    view.window()->show();
    QTest::mousePress(&view, Qt::LeftButton, {}, first.center());
    EXPECT_LT(view.pressProgress(), 1.0) << "eases in, not at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.pressProgress() == 1.0; }));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, first.center());
    EXPECT_GT(view.pressProgress(), 0.0) << "eases out, not at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.pressProgress() == 0.0; }));
    EXPECT_EQ(raised, (std::vector<std::uint32_t>{2, 1}));
    raised = {2};
    // Pressed on one cell, released on the other: nothing.
    QTest::mousePress(&view, Qt::LeftButton, {}, first.center());
    QTest::mouseRelease(&view, Qt::LeftButton, {}, second.center());
    EXPECT_EQ(raised.size(), 1u);
}

TEST_F(DockPreviewPanelTest, ALoadingThumbnailsSpinnerTurnsUntilThePictureArrives)
{
    controller.rehover(icon);
    capturer.list({window(1, 800, 600, QStringLiteral("Report")), window(2, 400, 300, QStringLiteral("Notes"))});
    capturer.capture(Qt::red); // the second is still being taken
    DockPreviewView &view = *panel->view();
    view.window()->show();
    QVariantAnimation *spin = view.spinAnimation();
    ASSERT_EQ(spin->state(), QAbstractAnimation::Running);
    const QRect loading = view.cellRect(1);
    spin->setCurrentTime(0);
    const QImage before = view.grab(loading).toImage();
    spin->setCurrentTime(DockPreviewView::spinMilliseconds / 4);
    EXPECT_DOUBLE_EQ(view.spinAngle(), 90);
    EXPECT_NE(view.grab(loading).toImage(), before) << "the ring is drawn where it has turned to";

    capturer.capture(std::nullopt);
    EXPECT_NE(spin->state(), QAbstractAnimation::Running) << "nothing turns once no thumbnail is loading";
}

TEST_F(DockPreviewPanelTest, AScreenReaderMeetsEachPreviewAsAButtonThatRaisesItsWindow)
{
    showTwo();
    DockPreviewView &view = *panel->view();
    view.window()->show(); // screen readers are told where shown cells are
    QAccessibleInterface *card = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->text(QAccessible::Name), QStringLiteral("2 windows"));
    // One button per preview and nothing else: the thumbnails are not read.
    ASSERT_EQ(card->childCount(), 2);
    const QStringList names{QStringLiteral("Raise Report"), QStringLiteral("Raise Notes")};
    for (int i = 0; i < 2; ++i) {
        QAccessibleInterface *cell = card->child(i);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->role(), QAccessible::Button);
        EXPECT_EQ(cell->text(QAccessible::Name), names[i]);
        EXPECT_EQ(cell->text(QAccessible::Description), QStringLiteral("Brings this window to the front"));
        EXPECT_EQ(cell->rect().size(), view.cellRect(i).size());
    }
    ASSERT_TRUE(card->child(1)->actionInterface());
    card->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(raised, (std::vector<std::uint32_t>{2}));

    // The list changes: one window with a blank title reads as its program's name.
    controller.rehover(icon);
    capturer.list({window(3, 800, 600, QStringLiteral("  "))});
    ASSERT_EQ(card->childCount(), 1);
    EXPECT_EQ(card->text(QAccessible::Name), QStringLiteral("1 window"));
    EXPECT_EQ(card->child(0)->text(QAccessible::Name), QStringLiteral("Raise Example"));
    card->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(raised, (std::vector<std::uint32_t>{2, 3}));
}

TEST(DockHoverObserverTest, NamesButtonsAndReportsChangesOnly)
{
    const DockHoverObserver::Identify identify = [](const platform::DockIconHit &hit) {
        return hit.wmClass == u"Editor"
                   ? std::pair<std::optional<QString>, QString>(QStringLiteral("org.example.Editor"), QStringLiteral("Editor"))
                   : std::pair<std::optional<QString>, QString>(std::nullopt, QString());
    };
    const platform::DockIconHit editor{100, QStringLiteral("editor"), QStringLiteral("Editor"), 7, QRect(1, 2, 3, 4)};
    const std::optional<dock::DockItemHover> item = DockHoverObserver::hoverOf(editor, identify);
    ASSERT_TRUE(item);
    EXPECT_EQ(*item, (dock::DockItemHover{QStringLiteral("org.example.Editor"), QStringLiteral("Editor"),
                                          QRectF(1, 2, 3, 4)}));
    platform::DockIconHit unknown = editor;
    unknown.wmClass = QStringLiteral("Other");
    EXPECT_FALSE(DockHoverObserver::hoverOf(unknown, identify));
    EXPECT_FALSE(DockHoverObserver::hoverOf(std::nullopt, identify));

    class ScriptedTracker final : public platform::DockIconTracker
    {
    public:
        bool start(Handler onChange) override
        {
            handler = std::move(onChange);
            return true;
        }
        void stop() override { handler = nullptr; }
        Handler handler;
    };
    auto tracker = std::make_unique<ScriptedTracker>();
    ScriptedTracker *scripted = tracker.get();
    bool trusted = false;
    DockHoverObserver observer(std::move(tracker), identify, [&] { return trusted; });
    std::vector<std::optional<dock::DockItemHover>> reports;
    observer.onHoverChange = [&](const std::optional<dock::DockItemHover> &hover) { reports.push_back(hover); };
    observer.start();
    EXPECT_FALSE(observer.isRunning());
    trusted = true;
    observer.start();
    scripted->handler(std::nullopt);    // the first value always
    scripted->handler(unknown);         // still none
    scripted->handler(editor);
    platform::DockIconHit sameButton = editor;
    sameButton.window = 8;
    scripted->handler(sameButton);
    scripted->handler(std::nullopt);
    EXPECT_EQ(reports, (std::vector<std::optional<dock::DockItemHover>>{std::nullopt, item, std::nullopt}));
    observer.stop();
    observer.start();
    scripted->handler(std::nullopt);
    EXPECT_EQ(reports.size(), 4u);

    // While the panel shows, leaving the buttons is kept back; coming back is told.
    bool panelShows = true;
    observer.keepsHover = [&] { return panelShows; };
    scripted->handler(editor);
    scripted->handler(std::nullopt);
    EXPECT_EQ(reports.size(), 5u);
    scripted->handler(editor);
    EXPECT_EQ(reports.size(), 6u);
    panelShows = false;
    scripted->handler(std::nullopt);
    EXPECT_EQ(reports.back(), std::nullopt);
}

} // namespace
} // namespace ferrick::app

namespace ferrick::app {
namespace {

TEST(DockIconHitTest, NeedsTheDockAndAButtonUnderThePointer)
{
    const platform::DockIconHit a{1, {}, QStringLiteral("A"), 10, QRect(100, 740, 48, 48)};
    const platform::DockIconHit b{2, {}, QStringLiteral("B"), 11, QRect(150, 740, 48, 48)};
    const std::vector<QRect> docks{QRect(90, 730, 200, 70)};
    EXPECT_EQ(platform::dockIconHitAt({120, 760}, docks, {a, b})->wmClass, QStringLiteral("A"));
    EXPECT_EQ(platform::dockIconHitAt({150, 740}, docks, {a, b})->wmClass, QStringLiteral("B"));
    EXPECT_FALSE(platform::dockIconHitAt({148, 760}, docks, {a, b})); // between the buttons
    EXPECT_FALSE(platform::dockIconHitAt({120, 760}, {}, {a, b}));    // a button rectangle off any dock
    EXPECT_FALSE(platform::dockIconHitAt({120, 760}, docks, {}));
}

} // namespace
} // namespace ferrick::app

#include "FerrickDock/SwitcherAppIcon.h"
#include "FerrickDock/WindowSwitcherPanel.h"
#include "FerrickDock/WindowSwitcherView.h"
#include "TargetPaths.h"

#include "FerrickDesign/AccentStore.h"
#include "FerrickDesign/DSFontRegistry.h"
#include "Platform/fake/FakePanelWindow.h"
#include "Platform/fake/FakeScreenService.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <map>

using namespace ferrick;
using namespace ferrick::dock;
using platform::FakeScreenService;
using platform::ScreenInfo;

namespace {

SwitcherWindow makeWindow(std::uint32_t id, std::int32_t pid, std::optional<QString> title, QString appName = QStringLiteral("Editor"))
{
    SwitcherWindow w;
    w.windowID = id;
    w.ownerPID = pid;
    w.appName = std::move(appName);
    w.title = std::move(title);
    w.frame = QRectF(100, 100, 800, 600);
    w.isOnScreen = true;
    return w;
}

QImage solid(QColor colour, QSize size = QSize(400, 300))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// MARK: Choosing the screen

const ScreenInfo primary = FakeScreenService::makeScreen(1, {{0, 0}, {1920, 1080}});
// A second display to the right, taller, its bottom 200 below the primary's.
const ScreenInfo second = FakeScreenService::makeScreen(2, {{1920, -200}, {1280, 1024}});

// The primary on the right of a shorter display, as a laptop set as the
// primary beside an external screen: on the desktop (the root window) the
// left display spans x 0…1280, y 56…1080 and the primary x 1280…3200.
const ScreenInfo leftOfPrimary = FakeScreenService::makeScreen(3, {{-1280, 0}, {1280, 1024}});
const core::Rect primaryAtOrigin{{0, 0}, {1920, 1080}};
const core::Rect primaryOnTheRight{{1280, 0}, {1920, 1080}};

struct ScreenCase {
    const char *name;
    std::optional<QRectF> anchor;
    std::optional<core::Point> pointer;
    bool hasMain;
    std::optional<quint32> expected;
    /// The primary's frame on the desktop; the second display then lies left of it.
    core::Rect primaryInDesktop = primaryAtOrigin;
};

class SwitcherScreenChoice : public testing::TestWithParam<ScreenCase>
{
};

TEST_P(SwitcherScreenChoice, PicksTheAnchorsScreenThenThePointersThenTheMain)
{
    const ScreenCase &c = GetParam();
    const ScreenInfo &other = c.primaryInDesktop == primaryAtOrigin ? second : leftOfPrimary;
    const std::optional<ScreenInfo> main = c.hasMain ? std::optional(other) : std::nullopt;
    const auto chosen = WindowSwitcherPanel::screen(c.anchor, c.primaryInDesktop, {primary, other}, c.pointer, main);
    ASSERT_EQ(chosen.has_value(), c.expected.has_value());
    if (chosen) {
        EXPECT_EQ(chosen->displayNumber, *c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SwitcherScreenChoice,
    testing::Values(
        // Desktop y 800 is 280 above the primary's bottom: the second display holds x 2500 there.
        ScreenCase{"AnchorOnTheSecondDisplayWinsOverThePointer", QRectF(2400, 700, 200, 200), core::Point{10, 10}, true, 2},
        ScreenCase{"AnchorOnThePrimary", QRectF(100, 100, 200, 200), core::Point{2500, 100}, true, 1},
        ScreenCase{"NoAnchorFollowsThePointer", std::nullopt, core::Point{2500, 100}, false, 2},
        ScreenCase{"AnchorOnNoScreenFallsBackToThePointer", QRectF(-5000, 100, 100, 100), core::Point{50, 50}, true, 1},
        ScreenCase{"PointerOutsideEveryScreenTakesTheMain", std::nullopt, core::Point{-50, -5000}, true, 2},
        ScreenCase{"NothingKnownTakesTheFirst", std::nullopt, std::nullopt, false, 1},
        // The primary right of another display: a window on the primary's
        // right half, the pointer on the other display.
        ScreenCase{"PrimaryOnTheRightAnchorOnThePrimary", QRectF(2600, 100, 400, 300), core::Point{-600, 500}, true, 1,
                   primaryOnTheRight},
        ScreenCase{"PrimaryOnTheRightAnchorOnTheLeftDisplay", QRectF(100, 300, 600, 400), core::Point{500, 500}, true,
                   3, primaryOnTheRight},
        // Desktop y 28 is above the shorter left display: on no screen, so the pointer's.
        ScreenCase{"PrimaryOnTheRightAnchorAboveTheLeftDisplay", QRectF(0, 8, 1000, 40), core::Point{-600, 500}, true,
                   3, primaryOnTheRight}),
    [](const testing::TestParamInfo<ScreenCase> &info) { return std::string(info.param.name); });

TEST(SwitcherScreenChoiceEdge, NoDisplayGivesNoScreen)
{
    EXPECT_FALSE(
        WindowSwitcherPanel::screen(QRectF(0, 0, 10, 10), primaryAtOrigin, {}, core::Point{0, 0}, std::nullopt));
}

// MARK: The panel

class WindowSwitcherPanelTest : public testing::Test
{
protected:
    platform::MemoryDefaultsStore defaults;
    design::AccentStore accent{defaults, true};
    platform::FakePanelWindowFactory panels;
    FakeScreenService screens;
    std::map<std::uint32_t, std::function<void(std::optional<QImage>)>> pendingIcons;
    std::map<std::int32_t, qint64> startTimes;
    SwitcherAppIcon icons{{[this](std::int32_t pid) -> std::optional<qint64> {
                               const auto found = startTimes.find(pid);
                               return found == startTimes.end() ? std::nullopt : std::optional(found->second);
                           },
                           {},
                           [this](std::uint32_t id, int, std::function<void(std::optional<QImage>)> done) {
                               pendingIcons[id] = std::move(done);
                           }}};
    core::Point pointer{100, 100};
    WindowSwitcherModel model;
    std::unique_ptr<WindowSwitcherPanel> panel;

    void SetUp() override
    {
        ScreenInfo withDock = primary;
        withDock.workArea = core::Rect{{0, 40}, {1920, 1040}};
        screens.setScreens({withDock, second});
        panel = std::make_unique<WindowSwitcherPanel>(WindowSwitcherPanel::Inputs{
            panels, screens, accent, nullptr, icons, [this] { return pointer; }, {}});
    }
    platform::FakePanelWindow &window() { return *panels.current(); }
    WindowSwitcherView &view() { return *panel->view(); }
    void setWindows(int count)
    {
        model.windows.clear();
        for (int i = 0; i < count; ++i)
            model.windows.push_back(makeWindow(std::uint32_t(100 + i), 4000 + i, QStringLiteral("Window %1").arg(i)));
    }
};

TEST_F(WindowSwitcherPanelTest, AnEmptyListShowsTheTextInTheSmallPanelCentredOnTheWorkArea)
{
    panel->hide(); // before any show: nothing to do
    EXPECT_EQ(panels.createdCount, 0);
    panel->show(model, std::nullopt);
    ASSERT_TRUE(panels.current());
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().level(), 27);
    EXPECT_TRUE(window().ignoresMouseEvents);
    EXPECT_FALSE(window().acceptsKeyboard());
    // 280 × 88 in the middle of the work area (above the 40-point dock).
    EXPECT_EQ(window().frame(), (core::Rect{{960 - 140, 40 + 520 - 44}, {280, 88}}));
    EXPECT_TRUE(view().cards().empty());
    EXPECT_EQ(view().size(), QSize(280, 88));
    // The drawn text is heard too.
    QAccessibleInterface *ribbon = QAccessible::queryAccessibleInterface(&view());
    QStringList heard;
    for (int i = 0; i < ribbon->childCount(); ++i)
        heard << ribbon->child(i)->text(QAccessible::Name);
    EXPECT_TRUE(heard.contains(WindowSwitcherView::emptyText)) << heard.join(u',').toStdString();
}

TEST_F(WindowSwitcherPanelTest, ShowingAgainReusesThePanelResizedForTheCountAndTheAnchorsScreen)
{
    setWindows(3);
    panel->show(model, std::nullopt);
    const core::Rect first = window().frame();
    EXPECT_EQ(first.width(), 3 * 232 + 2 * 12 + 40);
    EXPECT_EQ(first.height(), 184 + 40);

    setWindows(5);
    // Anchored on the second display: its middle, whatever the pointer.
    panel->show(model, QRectF(2400, 700, 200, 200));
    EXPECT_EQ(panels.createdCount, 1);
    const core::Rect again = window().frame();
    EXPECT_EQ(again.width(), 4 * 232 + 3 * 12 + 40); // 1280 × 0.9 holds four columns
    EXPECT_EQ(again.height(), 2 * 184 + 12 + 40);
    EXPECT_DOUBLE_EQ(again.midX(), second.frame.midX());
    EXPECT_DOUBLE_EQ(again.midY(), second.frame.midY());
    ASSERT_EQ(view().cards().size(), 5u);

    panel->hide();
    EXPECT_FALSE(window().isVisible());
}

TEST_F(WindowSwitcherPanelTest, TheCardsFollowTheSelectionAndTheThumbnails)
{
    setWindows(3);
    model.windows[1].title.reset();
    model.windows[1].appName = QStringLiteral("Terminal");
    model.windows[2].appIsHidden = true;
    model.selectedIndex = 1;
    panel->show(model, std::nullopt);
    const auto &cards = view().cards();
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_FALSE(cards[0]->isSelected());
    EXPECT_TRUE(cards[1]->isSelected());
    // A window without a title is named by its program, on screen and when spoken.
    EXPECT_EQ(cards[1]->accessibleName(), QStringLiteral("Terminal"));
    EXPECT_EQ(cards[0]->accessibleName(), QStringLiteral("Window 0"));
    EXPECT_FALSE(cards[0]->hasThumbnail());
    // Selected is a state, and the hidden program's badge is heard with its card.
    const auto spoken = [](QWidget *card) { return QAccessible::queryAccessibleInterface(card); };
    EXPECT_TRUE(spoken(cards[1])->state().selected);
    EXPECT_FALSE(spoken(cards[0])->state().selected);
    EXPECT_EQ(spoken(cards[1])->text(QAccessible::Description), QString());
    EXPECT_EQ(spoken(cards[2])->text(QAccessible::Description), QStringLiteral("Hidden"));

    model.selectedIndex = 2;
    model.thumbnails[100] = solid(Qt::red, QSize(400, 100));
    model.changed.emit();
    EXPECT_EQ(view().cards().size(), 3u);
    EXPECT_EQ(view().cards()[0], cards[0]); // same cards, no rebuild
    EXPECT_TRUE(cards[2]->isSelected());
    EXPECT_FALSE(cards[1]->isSelected());
    EXPECT_TRUE(cards[0]->hasThumbnail());
    // A wide picture fits the well's width, centred.
    const QRectF picture = cards[0]->pictureRect();
    EXPECT_DOUBLE_EQ(picture.width(), 220);
    EXPECT_DOUBLE_EQ(picture.height(), 55);
    EXPECT_DOUBLE_EQ(picture.center().y(), cards[0]->wellRect().center().y());

    // An absent or out-of-range selection marks no card.
    model.selectedIndex = 7;
    model.changed.emit();
    for (const SwitcherCardView *card : view().cards())
        EXPECT_FALSE(card->isSelected());

    // A new list rebuilds the cards.
    setWindows(2);
    model.selectedIndex = 0;
    model.changed.emit();
    EXPECT_EQ(view().cards().size(), 2u);
}

TEST_F(WindowSwitcherPanelTest, ASelectionBelowTheVisibleRowsScrollsItToTheCentreButTheFirstShowDoesNot)
{
    // A narrow screen: one column, four visible rows of twelve windows.
    screens.setScreens({FakeScreenService::makeScreen(1, {{0, 0}, {400, 3000}})});
    setWindows(12);
    model.selectedIndex = 10;
    panel->show(model, std::nullopt);
    QApplication::processEvents();
    QScrollBar *bar = view().scrollArea()->verticalScrollBar();
    EXPECT_EQ(bar->value(), 0);

    model.selectedIndex = 9;
    model.changed.emit();
    const SwitcherCardView *card = view().cards()[9];
    const int visibleCentre = bar->value() + view().scrollArea()->viewport()->height() / 2;
    EXPECT_NEAR(card->geometry().center().y(), visibleCentre, 1);
    EXPECT_GT(bar->value(), 0);
}

// MARK: Program icons

TEST_F(WindowSwitcherPanelTest, IconsAreKeptPerProcessAndStartTimeSoAReusedIdGetsItsOwn)
{
    startTimes[4000] = 111;
    const SwitcherWindow editor = makeWindow(100, 4000, QStringLiteral("Editor"));
    const QImage before = icons.image(editor);
    EXPECT_FALSE(before.isNull());
    ASSERT_TRUE(pendingIcons.count(100));
    int changes = 0;
    const core::Subscription counting = icons.changed.connect([&] { ++changes; });
    pendingIcons[100](solid(Qt::blue, QSize(64, 64)));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(icons.image(editor).pixelColor(10, 10), QColor(Qt::blue));
    pendingIcons.clear();
    // The same process again: from the cache, no new read.
    icons.image(makeWindow(101, 4000, QStringLiteral("Second window")));
    EXPECT_TRUE(pendingIcons.empty());

    // The editor quit and its id went to another program started later.
    startTimes[4000] = 999;
    const QImage reused = icons.image(makeWindow(300, 4000, QStringLiteral("Player"), QStringLiteral("Player")));
    EXPECT_NE(reused.pixelColor(10, 10), QColor(Qt::blue));
    ASSERT_TRUE(pendingIcons.count(300));
    pendingIcons[300](solid(Qt::green, QSize(64, 64)));
    EXPECT_EQ(icons.image(makeWindow(300, 4000, QStringLiteral("Player"))).pixelColor(10, 10), QColor(Qt::green));

    // A process that is gone is not kept and not read.
    pendingIcons.clear();
    const std::size_t cached = icons.cachedCount();
    EXPECT_FALSE(icons.image(makeWindow(400, 5555, QStringLiteral("Gone"))).isNull());
    EXPECT_EQ(icons.cachedCount(), cached);
    EXPECT_TRUE(pendingIcons.empty());
}

TEST_F(WindowSwitcherPanelTest, AnIconThatArrivesWhileShownReachesItsCard)
{
    startTimes[4000] = 1;
    setWindows(1);
    panel->show(model, std::nullopt);
    ASSERT_TRUE(pendingIcons.count(100));
    pendingIcons[100](solid(Qt::magenta, QSize(64, 64)));
    const QImage shot = view().cards()[0]->grab().toImage();
    const QPointF centre = view().cards()[0]->pictureRect().center();
    EXPECT_EQ(shot.pixelColor(centre.toPoint()), QColor(Qt::magenta));
}

TEST(SwitcherAppIconLive, ReadsThisProcesssStartTimeAndNoneForAMissingProcess)
{
    EXPECT_TRUE(SwitcherAppIcon::liveProcessStartTime(std::int32_t(QCoreApplication::applicationPid())));
    EXPECT_FALSE(SwitcherAppIcon::liveProcessStartTime(0));
    EXPECT_FALSE(SwitcherAppIcon::liveProcessStartTime(std::numeric_limits<std::int32_t>::max()));
}

TEST_F(WindowSwitcherPanelTest, WithoutACompositorTheWindowIsCutToTheOutlineTheStyleDraws)
{
    struct StyleCase {
        design::StyleKey style;
        /// Where the panel's top-left corner is cut, as a point `inside` the window's shape and one `outside` it.
        QPoint inside;
        std::optional<QPoint> outside;
    };
    // The panel's corners: 14 round in Ondrel; cut 12 at 45 degrees in Sarang; square in Manual.
    for (const StyleCase &c : {StyleCase{design::StyleKey::Ondrel, QPoint(6, 6), QPoint(1, 1)},
                               StyleCase{design::StyleKey::Sarang, QPoint(8, 8), QPoint(4, 4)},
                               StyleCase{design::StyleKey::Manual, QPoint(0, 0), std::nullopt}}) {
        SCOPED_TRACE(int(c.style));
        accent.appearance().setStyle(c.style);
        WindowSwitcherPanel bare({panels, screens, accent, nullptr, icons, [this] { return pointer; },
                                  [] { return false; }});
        setWindows(2);
        bare.show(model, std::nullopt);
        const QRegion shape = bare.view()->window()->mask();
        const int width = bare.view()->width();
        EXPECT_TRUE(shape.contains(c.inside));
        EXPECT_TRUE(shape.contains(QPoint(width - 1 - c.inside.x(), c.inside.y())));
        EXPECT_TRUE(shape.contains(QPoint(width / 2, 0)));
        if (c.outside) {
            EXPECT_FALSE(shape.contains(*c.outside));
            EXPECT_FALSE(shape.contains(QPoint(width - 1 - c.outside->x(), c.outside->y())));
        }
    }
}

// MARK: Renders

TEST_F(WindowSwitcherPanelTest, SavesTheRibbonWithThumbnailsWithIconsOnlyAndEmpty)
{
    design::DSFontRegistry::registerBundled();
    const QString directory = QStringLiteral(ONDREL_SWITCHER_SCREENSHOT_DIR);
    QDir().mkpath(directory);
    // In the first style and in one that cuts its corners at 45 degrees.
    for (const auto &[style, suffix] : {std::pair(design::StyleKey::Ondrel, QString()),
                                        std::pair(design::StyleKey::Sarang, QStringLiteral("-sarang"))}) {
        accent.appearance().setStyle(style);
        const auto save = [&](const QString &name) {
            QApplication::processEvents();
            QImage image(view().size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0x30, 0x50, 0x70));
            view().render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            EXPECT_TRUE(image.save(directory + QStringLiteral("/switcher-") + name + suffix + QStringLiteral(".png")));
            return image;
        };
        for (int i = 0; i < 5; ++i)
            startTimes[4000 + i] = 1;
        setWindows(5);
        model.windows[3].appIsHidden = true;
        model.windows[4].title = QStringLiteral("A very long window title that does not fit in the header of its card");
        model.selectedIndex = 1;
        for (int i = 0; i < 5; ++i)
            model.thumbnails[std::uint32_t(100 + i)] = solid(QColor::fromHsv(i * 60, 200, 230), QSize(480, 300));
        panel->show(model, std::nullopt);
        const QImage withThumbnails = save(QStringLiteral("thumbnails"));
        // The selected card's well shows its own picture.
        const SwitcherCardView *selected = view().cards()[1];
        const QPoint inWell = selected->mapTo(&view(), selected->pictureRect().center().toPoint());
        EXPECT_EQ(withThumbnails.pixel(inWell), QColor::fromHsv(60, 200, 230).rgb());

        model.thumbnails.clear();
        model.changed.emit();
        save(QStringLiteral("icons"));
        EXPECT_FALSE(view().cards()[1]->hasThumbnail());

        model.windows.clear();
        model.selectedIndex.reset();
        panel->show(model, std::nullopt);
        save(QStringLiteral("empty"));
    }
}

} // namespace

#include "FerrickDock/DockPreviewPolicy.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ferrick::dock {
namespace {

DockWindow win(std::uint32_t id, double w, double h, std::optional<QString> title = QStringLiteral("T"))
{
    return {id, 1, QStringLiteral("app"), std::move(title), QRectF(0, 0, w, h), true};
}

std::vector<std::uint32_t> ids(const std::vector<DockWindow> &windows)
{
    std::vector<std::uint32_t> result;
    for (const DockWindow &w : windows)
        result.push_back(w.windowID);
    return result;
}

TEST(DockPreviewPolicyTest, FiltersBySizeAndTitleAndOrdersByArea)
{
    const DockPreviewPolicy policy;
    EXPECT_TRUE(policy.previews({}).empty());
    EXPECT_EQ(ids(policy.previews({win(1, 40, 39), win(2, 40, 40), win(3, std::nan(""), 80)})),
              (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(ids(policy.previews({win(1, 100, 100, QStringLiteral("A")), win(2, 200, 200, QString()),
                                   win(3, 300, 300, QStringLiteral("\n"))})),
              (std::vector<std::uint32_t>{1}));
    // All untitled: the title rule is dropped; equal areas keep their order.
    EXPECT_EQ(ids(policy.previews({win(1, 50, 50, std::nullopt), win(2, 100, 100, QStringLiteral(" \n ")),
                                   win(3, 50, 50, QString())})),
              (std::vector<std::uint32_t>{2, 1, 3}));
    const DockPreviewPolicy keepsUntitled{QSizeF(40, 40), false};
    EXPECT_EQ(ids(keepsUntitled.previews({win(1, 50, 50, QStringLiteral("A")), win(2, 60, 60, std::nullopt)})),
              (std::vector<std::uint32_t>{2, 1}));
}

TEST(DockWindowFormatterTest, CaptionAndCount)
{
    EXPECT_EQ(DockWindowFormatter::title(win(1, 50, 50, QStringLiteral("   ")), QStringLiteral("Files")),
              QStringLiteral("Files"));
    EXPECT_EQ(DockWindowFormatter::title(win(1, 50, 50, QStringLiteral("   ")), QString()), QStringLiteral("Untitled"));
    EXPECT_EQ(DockWindowFormatter::title(win(1, 50, 50, QStringLiteral("\n")), QStringLiteral("Files")),
              QStringLiteral("\n"));
    EXPECT_EQ(DockWindowFormatter::countLabel(0), QStringLiteral("No windows"));
    EXPECT_EQ(DockWindowFormatter::countLabel(-1), QStringLiteral("No windows"));
    EXPECT_EQ(DockWindowFormatter::countLabel(1), QStringLiteral("1 window"));
    EXPECT_EQ(DockWindowFormatter::countLabel(2), QStringLiteral("2 windows"));
}

TEST(DockPanelGeometryTest, ThePanelHoldsTwoOrThreeWholeCellsAndScrollsFromFour)
{
    // Cells are 148 wide, 8 apart, 12 in from each side.
    EXPECT_EQ(DockPanelGeometry::panelSize(0), QSizeF(200, 160));
    EXPECT_EQ(DockPanelGeometry::panelSize(1), QSizeF(200, 160));
    EXPECT_EQ(DockPanelGeometry::panelSize(2), QSizeF(328, 160));
    EXPECT_EQ(DockPanelGeometry::panelSize(3), QSizeF(484, 160));
    EXPECT_EQ(DockPanelGeometry::panelSize(4), QSizeF(520, 160));
    EXPECT_EQ(DockPanelGeometry::panelSize(10), QSizeF(520, 160));
}

/// A 1000 × 800 display with its origin at (0, 0): desktop y = 800 − screen y.
const QRectF display(0, 0, 1000, 800);
const QSizeF panel(300, 160);

struct OriginRow {
    const char *name;
    QRectF iconInDesktop;
    std::optional<QRectF> avoiding;
    QPointF expected;
};

class DockPanelOriginTable : public testing::TestWithParam<OriginRow>
{
};

TEST_P(DockPanelOriginTable, PanelOrigin)
{
    const OriginRow &row = GetParam();
    EXPECT_EQ(DockPanelGeometry::panelOrigin(row.iconInDesktop, panel, display, display, 8, row.avoiding),
              row.expected);
}

const OriginRow originRows[] = {
    // Bottom dock: icon at desktop y 740..788 → screen 12..60; the panel sits 8 above.
    {"BottomDockAboveIcon", QRectF(400, 740, 48, 48), std::nullopt, QPointF(274, 68)},
    {"BottomDockNearLeftEdge", QRectF(10, 740, 48, 48), std::nullopt, QPointF(0, 68)},
    {"BottomDockNearRightEdge", QRectF(980, 740, 48, 48), std::nullopt, QPointF(700, 68)},
    {"BottomDockAvoidsSurfaceMovingUp", QRectF(400, 740, 48, 48), QRectF(200, 50, 400, 100), QPointF(274, 150)},
    {"BottomDockAvoidanceStaysOnDisplay", QRectF(400, 740, 48, 48), QRectF(200, 50, 400, 700), QPointF(274, 640)},
    {"TouchingEdgeIsNoOverlap", QRectF(400, 740, 48, 48), QRectF(574, 60, 100, 100), QPointF(274, 68)},
    {"IconInUpperHalfHangsBelow", QRectF(400, 300, 48, 48), std::nullopt, QPointF(274, 284)},
    // Top dock: icon at desktop y 4..52 → screen 748..796; the panel hangs 8 below.
    {"TopDockBelowIcon", QRectF(400, 4, 48, 48), std::nullopt, QPointF(274, 580)},
    {"TopDockNearRightEdge", QRectF(980, 4, 48, 48), std::nullopt, QPointF(700, 580)},
    {"TopDockAvoidsSurfaceMovingDown", QRectF(400, 4, 48, 48), QRectF(300, 600, 200, 100), QPointF(274, 440)},
    {"TopDockAvoidanceStaysOnDisplay", QRectF(400, 4, 48, 48), QRectF(300, 100, 200, 700), QPointF(274, 0)},
};

INSTANTIATE_TEST_SUITE_P(Rows, DockPanelOriginTable, testing::ValuesIn(originRows),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DockPanelGeometryTest, IconRectAndHotZoneMirrorAtThePrimarysBottomEdge)
{
    const QRectF primary(0, 100, 1000, 800); // on the desktop from y 100 down to 900
    EXPECT_EQ(DockPanelGeometry::iconRect(QRectF(10, 20, 30, 40), primary), QRectF(10, 840, 30, 40));
    EXPECT_EQ(DockPanelGeometry::hotZone(QRectF(10, 20, 30, 40), QRectF(0, 600, 100, 50), primary),
              QRectF(0, 600, 100, 280));
}

/// The primary (1280 × 800) right of a shorter display (1024 × 600, its
/// bottom level with the primary's): on the desktop the left display spans
/// x 0…1024, y 200…800 and the primary x 1024…2304, y 0…800. In screen
/// coordinates the primary is (0, 0, 1280, 800) and the left display
/// (−1024, 0, 1024, 600).
const QRectF primaryRight(1024, 0, 1280, 800);
const std::vector<QRectF> twoDisplays{QRectF(0, 0, 1280, 800), QRectF(-1024, 0, 1024, 600)};

TEST(DockPanelGeometryTest, AnIconIsMeasuredFromThePrimaryWhereverItLies)
{
    // A bottom dock's button on the primary, at desktop x 1424: 400 in from the primary's left edge.
    const QRectF onPrimary(1424, 740, 48, 48);
    EXPECT_EQ(DockPanelGeometry::iconRect(onPrimary, primaryRight), QRectF(400, 12, 48, 48));
    EXPECT_EQ(DockPanelGeometry::displayOf(onPrimary, primaryRight, twoDisplays), 0);
    EXPECT_EQ(DockPanelGeometry::panelOrigin(onPrimary, panel, twoDisplays[0], primaryRight, 8, std::nullopt),
              QPointF(274, 68));
    // The pointer resting on the button (screen coordinates) is inside the hot zone.
    const QRectF zone = DockPanelGeometry::hotZone(onPrimary, QRectF(274, 68, 300, 160), primaryRight);
    EXPECT_TRUE(zone.contains(QPointF(424, 36)));

    // A dock along the left display's bottom: its button's top at desktop y 740 is 12 above the shared bottom.
    const QRectF onLeft(400, 740, 48, 48);
    EXPECT_EQ(DockPanelGeometry::iconRect(onLeft, primaryRight), QRectF(-624, 12, 48, 48));
    EXPECT_EQ(DockPanelGeometry::displayOf(onLeft, primaryRight, twoDisplays), 1);
    EXPECT_EQ(DockPanelGeometry::panelOrigin(onLeft, panel, twoDisplays[1], primaryRight, 8, std::nullopt),
              QPointF(-750, 68));
    // A dock along the left display's top (desktop y 200) hangs its panel below, inside that display.
    const QRectF onLeftTop(400, 204, 48, 48);
    EXPECT_EQ(DockPanelGeometry::iconRect(onLeftTop, primaryRight), QRectF(-624, 548, 48, 48));
    EXPECT_EQ(DockPanelGeometry::panelOrigin(onLeftTop, panel, twoDisplays[1], primaryRight, 8, std::nullopt),
              QPointF(-750, 380));
}

TEST(DockPanelGeometryTest, AnIconOnNoDisplayTakesTheOneBelowOrAboveItElseNone)
{
    // Above the shorter left display (desktop y 0…200 there is no display):
    // the display under that x.
    EXPECT_EQ(DockPanelGeometry::displayOf(QRectF(400, 40, 48, 48), primaryRight, twoDisplays), 1);
    // Beyond every display.
    EXPECT_EQ(DockPanelGeometry::displayOf(QRectF(5000, 740, 48, 48), primaryRight, twoDisplays), std::nullopt);
    EXPECT_EQ(DockPanelGeometry::displayOf(QRectF(400, 740, 48, 48), primaryRight, {}), std::nullopt);
}

} // namespace
} // namespace ferrick::dock

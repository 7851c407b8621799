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
    EXPECT_EQ(DockPanelGeometry::panelOrigin(row.iconInDesktop, panel, display, 8, row.avoiding), row.expected);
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

TEST(DockPanelGeometryTest, IconRectAndHotZoneMirrorAtTheDisplayTop)
{
    const QRectF shifted(0, 100, 1000, 800); // a display whose top edge is at 900
    EXPECT_EQ(DockPanelGeometry::iconRect(QRectF(10, 20, 30, 40), shifted), QRectF(10, 840, 30, 40));
    EXPECT_EQ(DockPanelGeometry::hotZone(QRectF(10, 20, 30, 40), QRectF(0, 600, 100, 50), shifted),
              QRectF(0, 600, 100, 280));
}

} // namespace
} // namespace ferrick::dock

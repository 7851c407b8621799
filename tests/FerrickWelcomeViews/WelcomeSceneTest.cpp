/*
 * Checks the drawn scenes of the welcome at two levels: the static functions that give heights,
 * phases, moving areas and pixels, and the live widget that animates while shown. The drawing
 * tests paint straight into an image at a phase they choose, so no timer takes part, and compare
 * single pixels with theme colours. The widget tests show or render a scene and read back its
 * phase and whether it animates. Sample points are worked out from the layout's measurements, so a
 * change to those sizes in the scene needs the same change here.
 */
#include "FerrickWelcomeViews/WelcomeScene.h"

#include "WelcomeViewsTesting.h"

#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignEnvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

namespace ferrick::welcome {
namespace {

using Kind = WelcomeScene::Kind;
using core::HubSurfaceID;

// Paints one scene at a fixed phase without a widget, so no animation clock can shift the result.
// The image starts transparent: a pixel the scene leaves untouched stays empty and cannot pass for
// a background colour.
QImage paintScene(Kind kind, HubSurfaceID surface, double phase, int width = 520)
{
    QImage image(width, WelcomeScene::height(kind), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    WelcomeScene::paint(painter, QRectF(image.rect()), kind, surface, phase, design::DesignEnvironment());
    // The painter is still alive while the return value is made, so painting is ended by hand
    // first.
    painter.end();
    return image;
}

/// How far two colours are apart, channel by channel.
int distance(QColor a, QColor b)
{
    // Gives 0 for equal colours and 765 for black against white. Alpha is left out, so a fully
    // transparent pixel counts as black.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Looks the colour up in a default environment, as paintScene() paints with one, so both sides
// resolve a token alike.
QColor token(design::ThemeToken token)
{
    return design::DesignEnvironment().themeColor(token);
}

// MARK: sizes and kinds

struct HeightCase {
    const char *name;
    Kind kind;
    int height;
};

void PrintTo(const HeightCase &c, std::ostream *os) { *os << c.name; }

class WelcomeSceneHeightTest : public ::testing::TestWithParam<HeightCase>
{
};

TEST_P(WelcomeSceneHeightTest, KeepsItsKindsHeightAtEveryWidth)
{
    const HeightCase &row = GetParam();
    EXPECT_EQ(WelcomeScene::height(row.kind), row.height);
    for (const int width : {200, 536}) {
        WelcomeScene scene(row.kind, HubSurfaceID::Notch, true);
        // Asks for a height of 400, which no kind has, so the check fails if the scene accepts the
        // height it is given.
        scene.resize(width, 400);
        // The qualified call is needed because the scene's own height(kind) hides
        // QWidget::height().
        EXPECT_EQ(scene.QWidget::height(), row.height) << width;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WelcomeSceneHeightTest,
                         ::testing::Values(HeightCase{"intro", Kind::Intro, 228}, HeightCase{"hub", Kind::Hub, 150},
                                           HeightCase{"dictation", Kind::Dictation, 84},
                                           HeightCase{"clipboard", Kind::Clipboard, 156},
                                           HeightCase{"switcher", Kind::Switcher, 108},
                                           HeightCase{"dock", Kind::Dock, 150}, HeightCase{"notes", Kind::Notes, 96}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WelcomeScene, ProbeStepsMapToTheirKindsAndAnythingElseToNotes)
{
    EXPECT_EQ(WelcomeScene::kindForProbeStep(5), Kind::Hub);
    EXPECT_EQ(WelcomeScene::kindForProbeStep(6), Kind::Dictation);
    EXPECT_EQ(WelcomeScene::kindForProbeStep(7), Kind::Clipboard);
    EXPECT_EQ(WelcomeScene::kindForProbeStep(8), Kind::Switcher);
    EXPECT_EQ(WelcomeScene::kindForProbeStep(9), Kind::Dock);
    EXPECT_EQ(WelcomeScene::kindForProbeStep(10), Kind::Notes);
    // Step 4 lies just below the range 5 to 10 and gets the fallback.
    EXPECT_EQ(WelcomeScene::kindForProbeStep(4), Kind::Notes);
}

TEST(WelcomeScene, WaveformBarsRestAtHalfTheirHeightButNeverBelowSix)
{
    EXPECT_EQ(WelcomeScene::barHeight(0), 8);
    // Half of 8 would be 4, so the floor of 6 takes over. Bar 3 is tall enough to rest at an exact
    // half, 29 / 2 = 14.5.
    EXPECT_EQ(WelcomeScene::barHeight(0, 0), 6);
    EXPECT_EQ(WelcomeScene::barHeight(0, 1), 8);
    EXPECT_EQ(WelcomeScene::barHeight(3), 29);
    EXPECT_EQ(WelcomeScene::barHeight(3, 0), 14.5);
    double tallest = 0;
    for (int i = 0; i < 22; ++i)
        tallest = std::max(tallest, WelcomeScene::barHeight(i));
    EXPECT_EQ(tallest, 29);
    EXPECT_EQ(WelcomeScene::barHeight(21), 23);
}

// MARK: motion

TEST(WelcomeScene, ReduceMotionShowsTheFinalPoseAndNeverMoves)
{
    WelcomeScene scene(Kind::Dock, HubSurfaceID::Notch, true);
    // The phase is still 0 after construction, even with reduced motion; it is 1 once render() has
    // shown the scene.
    EXPECT_EQ(scene.phase(), 0);
    (void)welcometest::render(scene, {520, 150});
    EXPECT_EQ(scene.phase(), 1);
    EXPECT_FALSE(scene.isAnimating());
}

TEST(WelcomeScene, MovingKindsSwingFromTheirFirstPoseWhileShownAndPauseWhenHidden)
{
    WelcomeScene scene(Kind::Switcher, HubSurfaceID::Notch, false);
    scene.resize(520, 108);
    scene.show();
    QApplication::processEvents();
    EXPECT_TRUE(scene.isAnimating());
    // Read right after showing, early in a swing that needs 900 ms to reach 0.5.
    EXPECT_LT(scene.phase(), 0.5);
    scene.hide();
    EXPECT_FALSE(scene.isAnimating());
}

TEST(WelcomeScene, ThePhaseSwingsThereAndBackEasingInAndOut)
{
    // One way takes 1800 ms and the way back as long, so a cycle lasts 3600 ms: 900 and 2700 are
    // the halfway points, and 3600 + 450 falls on the same pose as 450. At 180 ms a tenth of the
    // way has passed, and easing must keep the phase under half of the linear 0.1.
    EXPECT_DOUBLE_EQ(WelcomeScene::phaseAt(0), 0);
    EXPECT_NEAR(WelcomeScene::phaseAt(900), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(WelcomeScene::phaseAt(1800), 1);
    EXPECT_NEAR(WelcomeScene::phaseAt(2700), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(WelcomeScene::phaseAt(3600), 0);
    // Slow at the ends, fast in the middle.
    EXPECT_LT(WelcomeScene::phaseAt(180), 0.1 / 2);
    EXPECT_DOUBLE_EQ(WelcomeScene::phaseAt(3600 + 450), WelcomeScene::phaseAt(450));
}

TEST(WelcomeScene, MotionRepaintsOnlyWhereThingsMove)
{
    const QRectF rect(0, 0, 520, 150);
    EXPECT_TRUE(WelcomeScene::motionRect(Kind::Clipboard, HubSurfaceID::Notch, rect).isEmpty());
    const QRectF dock = WelcomeScene::motionRect(Kind::Dock, HubSurfaceID::Notch, rect);
    // The whole frame is 520 x 150 = 78000, so the moving area has to stay under 19500.
    EXPECT_LT(dock.width() * dock.height(), rect.width() * rect.height() / 4);
    // The preview card's centre is inside; the Dock under it is not.
    EXPECT_TRUE(dock.contains(QPointF(260, 150 - 8 - 42 - 8 - 33)));
    // Measured up from the bottom edge, the Dock's middle is at 150 - 8 - 21 = 121 and the card's
    // at 150 - 8 - 42 - 8 - 33 = 59.
    EXPECT_FALSE(dock.contains(QPointF(260, 150 - 8 - 21)));
}

TEST(WelcomeScene, TheClipboardListNeverMoves)
{
    WelcomeScene scene(Kind::Clipboard, HubSurfaceID::Notch, false);
    scene.resize(520, 156);
    scene.show();
    QApplication::processEvents();
    // Motion is allowed here, yet the scene goes to the final pose as it does with reduced motion.
    EXPECT_FALSE(scene.isAnimating());
    EXPECT_EQ(scene.phase(), 1);
}

TEST(WelcomeScene, IsHiddenFromAssistiveTechnologies)
{
    WelcomeScene scene(Kind::Intro, HubSurfaceID::Notch, true);
    EXPECT_TRUE(scene.property("dsAccessibleHidden").toBool());
}

// MARK: drawing

TEST(WelcomeScene, NotchSurfacesDrawTheNotchAndTheBubbleDrawsTheEdgeTab)
{
    for (const HubSurfaceID surface : {HubSurfaceID::Notch, HubSurfaceID::MenubarExtra, HubSurfaceID::TouchOverlay}) {
        const QImage image = paintScene(Kind::Hub, surface, 1);
        // The first sample is in the middle of the top edge, where the notch sits; the second is 5
        // from the right edge, where the tab would be.
        EXPECT_EQ(image.pixelColor(260, 5), QColor(Qt::black)) << int(surface);
        EXPECT_NE(image.pixelColor(515, 53), token(design::DSColor::panelFill)) << int(surface);
    }
    const QImage bubble = paintScene(Kind::Hub, HubSurfaceID::FloatingIsland, 1);
    EXPECT_NE(bubble.pixelColor(260, 5), QColor(Qt::black));
    EXPECT_LT(distance(bubble.pixelColor(515, 53), token(design::DSColor::panelFill)), 8);
}

TEST(WelcomeScene, TheIntroductionPanelGrowsDownwardsWithThePhase)
{
    // Below the closed panel (14 + 22) but inside the open one (14 + 150).
    const QImage closed = paintScene(Kind::Intro, HubSurfaceID::Notch, 0);
    const QImage open = paintScene(Kind::Intro, HubSurfaceID::Notch, 1);
    // A height of 150 lies between the closed panel's bottom at 36 and the open one's at 164, so
    // only the open picture has the panel's fill there.
    const QPoint inside(150, 150);
    EXPECT_LT(distance(open.pixelColor(inside), token(design::DSColor::panelFill)), 8);
    EXPECT_GT(distance(closed.pixelColor(inside), token(design::DSColor::panelFill)), 8);
}

TEST(WelcomeScene, TheSwitcherSelectionMovesFromTheSecondToTheThirdCard)
{
    // Cards are 78 wide, 10 apart, in a panel 362 wide centred in 520; the
    // sample sits on a card's left border, below its title strip.
    const double panelLeft = (520 - 362) / 2.0;
    // With the panel's left edge at 79, the samples for cards 0 to 3 fall at x = 89, 177, 265 and
    // 353; the step of 88 is one card and its gap.
    const auto borderOf = [&](const QImage &image, int card) {
        return image.pixelColor(int(panelLeft + 10 + card * 88), 54);
    };
    const QImage first = paintScene(Kind::Switcher, HubSurfaceID::Notch, 0);
    const QImage last = paintScene(Kind::Switcher, HubSurfaceID::Notch, 1);
    const QColor text = token(design::DSColor::text);
    // The selected card is the one whose border is nearer to the text colour, so the two
    // candidates are compared with each other and not with a fixed limit.
    EXPECT_LT(distance(borderOf(first, 1), text), distance(borderOf(first, 2), text));
    EXPECT_LT(distance(borderOf(last, 2), text), distance(borderOf(last, 1), text));
    for (const QImage *image : {&first, &last}) {
        EXPECT_GT(distance(borderOf(*image, 0), text), 60);
        EXPECT_GT(distance(borderOf(*image, 3), text), 60);
    }
}

TEST(WelcomeScene, EveryKindAndSurfaceRendersWithinItsFrame)
{
    for (const Kind kind : WelcomeScene::allKinds) {
        for (const HubSurfaceID surface : {HubSurfaceID::Notch, HubSurfaceID::FloatingIsland}) {
            // Reduced motion makes each saved picture show the final pose, so it does not depend
            // on when it was taken.
            WelcomeScene scene(kind, surface, true);
            const QImage image = welcometest::render(scene, {520, WelcomeScene::height(kind)});
            EXPECT_EQ(image.height(), WelcomeScene::height(kind));
            welcometest::saveScreenshot(image, QStringLiteral("scene-%1-%2")
                                               .arg(int(kind))
                                               .arg(surface == HubSurfaceID::Notch ? QStringLiteral("notch")
                                                                                   : QStringLiteral("bubble")));
        }
    }
}

} // namespace
} // namespace ferrick::welcome

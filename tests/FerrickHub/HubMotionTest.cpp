// The hub's motion: the panel's animated frame changes, the root view's
// hover lift and its spring between compact and expanded, and the side
// notch's growth, driven with setCurrentTime or explicit times (no wall clock).
#include "FerrickHub/BubbleShape.h"
#include "FerrickHub/HubView.h"
#include "FerrickHub/NotchGeometry.h"
#include "FerrickHub/SideNotchMotion.h"
#include "FerrickHub/SideNotchPointerWatch.h"
#include "FerrickHub/SideNotchView.h"

#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickDesign/ThemeTable.h"

#include "Platform/ScreenService.h"
#include "Platform/x11/QtPanelWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace ferrick;
using namespace ferrick::hub;
using core::HubPresentationState;

namespace {

// The display that frames are converted against, both in the panels built here and in qtRect(), so
// the two agree.
const core::Rect primary{{0, 0}, {1512, 982}};

// Gives the expected widget geometry for a hub frame, through the same coordinate conversion as
// the platform layer, rounded to whole pixels.
QRect qtRect(const core::Rect &frame)
{
    const core::Rect qt = platform::ScreenCoordinates::toQt(frame, primary);
    return QRect(qRound(qt.minX()), qRound(qt.minY()), qRound(qt.width()), qRound(qt.height()));
}

HubViewModel compact(bool hovering)
{
    HubViewModel model;
    model.state = HubPresentationState::Compact;
    model.isHovering = hovering;
    return model;
}

} // namespace

// Steps through the curve in hundredths and compares each value with the one before, so a dip or
// an overshoot anywhere fails. Equal neighbours are allowed, as the curve flattens towards its
// end.
TEST(PanelFrameAnimation, SpringStartsAtZeroEndsAtOneAndNeverOvershoots)
{
    EXPECT_EQ(platform::QtPanelWindow::springProgress(0), 0.0);
    EXPECT_EQ(platform::QtPanelWindow::springProgress(1), 1.0);
    double previous = 0;
    for (int i = 1; i <= 100; ++i) {
        const double p = platform::QtPanelWindow::springProgress(i / 100.0);
        EXPECT_GE(p, previous) << "critically damped: monotonic, step " << i;
        EXPECT_LE(p, 1.0) << "step " << i;
        previous = p;
    }
    // One response time (0.3 s) in, a critically damped spring is close to its target.
    EXPECT_GT(platform::QtPanelWindow::springProgress(300.0 / platform::QtPanelWindow::frameAnimationMs), 0.98);
}

// Sends drag events straight to the panel's widget, so no real drag is needed. The entry callback
// gets the offered formats, and its return value decides whether the event is accepted.
TEST(PanelDragDestination, LeavingIsOnlyAnExitAndRefusedTypesAreIgnored)
{
    platform::QtPanelWindow panel([] { return primary; });
    panel.setAcceptsDrops(true);
    QStringList offered;
    int exits = 0, ends = 0;
    panel.onDragEntered = [&](const QStringList &formats) {
        offered = formats;
        return formats.contains(QStringLiteral("text/plain"));
    };
    panel.onDragExited = [&] { ++exits; };
    panel.onDragEnded = [&] { ++ends; };

    QMimeData text;
    text.setData(QStringLiteral("text/plain"), "hello");
    // The source offers both copy and move. The panel must settle on copy, since a move would let
    // the source delete its data.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel.widget(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    EXPECT_EQ(offered, QStringList{QStringLiteral("text/plain")});
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(panel.widget(), &leave);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(ends, 0) << "a drag that leaves may come back; its end elsewhere is never reported";

    // HTML alone makes the callback return false, and the event must then stay unaccepted.
    QMimeData html;
    html.setData(QStringLiteral("text/html"), "<b>hi</b>");
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &html, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel.widget(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

// Both frames have their far edge at 982 (924 + 58 and 542 + 440) and their middle at x = 756, so
// the panel grows around a fixed edge and centre. Setting the animation's time by hand applies the
// geometry at once.
TEST(PanelFrameAnimation, AnimatedChangeEndsOnTheFrameUnlessMotionIsReduced)
{
    platform::QtPanelWindow panel([] { return primary; });
    const core::Rect compactFrame{{576, 924}, {360, 58}};
    const core::Rect expandedFrame{{378, 542}, {756, 440}};
    panel.setFrame(compactFrame, false);
    panel.orderFrontRegardless();
    ASSERT_EQ(panel.widget()->geometry(), qtRect(compactFrame));
    EXPECT_EQ(panel.frameAnimation(), nullptr) << "an unanimated change needs no animation";

    panel.setFrame(expandedFrame, true);
    // This pointer is kept for the rest of the test, which relies on the panel reusing one
    // animation object for later changes.
    QPropertyAnimation *animation = panel.frameAnimation();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->duration(), platform::QtPanelWindow::frameAnimationMs);
    EXPECT_EQ(animation->startValue().toRect(), qtRect(compactFrame));
    EXPECT_EQ(animation->endValue().toRect(), qtRect(expandedFrame));
    // frame() gives the target while the widget is still at the old size, so code that reads it in
    // mid-flight must not take it for what is on screen.
    EXPECT_EQ(panel.frame(), expandedFrame) << "the frame reports the target at once";
    EXPECT_TRUE(panel.isArriving());
    EXPECT_TRUE(platform::QtPanelWindow::anyArriving()) << "the launch waits for a panel on its way";

    animation->setCurrentTime(animation->duration() / 4);
    const QRect midway = panel.widget()->geometry();
    EXPECT_GT(midway.width(), qtRect(compactFrame).width());
    EXPECT_LT(midway.width(), qtRect(expandedFrame).width());

    animation->setCurrentTime(animation->duration());
    EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(panel.widget()->geometry(), qtRect(expandedFrame));
    // anyArriving() answers for the whole process, so a panel left in motion by another test would
    // make this fail.
    EXPECT_FALSE(platform::QtPanelWindow::anyArriving());
    // Minimum and maximum are both checked: the widget has to be free to change size during the
    // animation, and the fixed size must come back at the end.
    EXPECT_EQ(panel.widget()->minimumSize(), qtRect(expandedFrame).size()) << "fixed size again once arrived";
    EXPECT_EQ(panel.widget()->maximumSize(), qtRect(expandedFrame).size());

    // Reduce motion: straight to the frame, stopping nothing half-way.
    panel.setFrame(compactFrame, true);
    ASSERT_EQ(animation->state(), QAbstractAnimation::Running);
    // The unanimated change arrives while the way back is still running. It has to stop that
    // animation, or the next tick would pull the widget off the frame again.
    panel.setFrame(expandedFrame, false);
    EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(panel.widget()->geometry(), qtRect(expandedFrame));
}

// Takes the lift up, down and then through states without one, on a single view. The animation
// object is fetched once and reused, so each part begins where the last ended.
TEST(HubViewHoverLift, EasesOutOverItsTimeAndOnlyOnACompactBody)
{
    HubView view;
    view.setModel(compact(false));
    EXPECT_EQ(view.hoverLiftProgress(), 0.0);

    // Only the model's hover flag changes here, and that alone must start the animation.
    view.setModel(compact(true));
    QVariantAnimation *animation = view.hoverLiftAnimation();
    ASSERT_EQ(animation->state(), QAbstractAnimation::Running);
    EXPECT_EQ(animation->duration(), HubView::hoverAnimationMs);
    animation->setCurrentTime(HubView::hoverAnimationMs / 2);
    EXPECT_GT(view.hoverLiftProgress(), 0.5) << "ease-out: past half-way at half the time";
    EXPECT_LT(view.hoverLiftProgress(), 1.0);
    animation->setCurrentTime(HubView::hoverAnimationMs);
    EXPECT_EQ(view.hoverLiftProgress(), 1.0);

    // Reduce motion does not stop the hover animation.
    HubViewModel reduced = compact(false);
    reduced.reduceMotion = true;
    view.setModel(reduced);
    ASSERT_EQ(animation->state(), QAbstractAnimation::Running);
    animation->setCurrentTime(HubView::hoverAnimationMs);
    EXPECT_EQ(view.hoverLiftProgress(), 0.0);

    // A hovered body that is not compact has no lift to go to.
    struct Row {
        const char *name;
        HubPresentationState state;
    };
    // Both rows ask for hovering in a state that is not compact. The lift is at 0 from the step
    // before, so nothing may start and the value has to stay there.
    for (const Row &row : {Row{"expanded", HubPresentationState::Expanded}, Row{"hidden", HubPresentationState::Hidden}}) {
        HubViewModel model = compact(true);
        model.state = row.state;
        view.setModel(model);
        EXPECT_NE(animation->state(), QAbstractAnimation::Running) << row.name;
        EXPECT_EQ(view.hoverLiftProgress(), 0.0) << row.name;
    }
}

// Leaves the body a third of the way into the lift.
TEST(HubViewHoverLift, AQuickExitReversesFromWhereTheLiftIs)
{
    HubView view;
    view.setModel(compact(true));
    QVariantAnimation *animation = view.hoverLiftAnimation();
    animation->setCurrentTime(HubView::hoverAnimationMs / 3);
    const double partial = view.hoverLiftProgress();
    ASSERT_GT(partial, 0.0);
    ASSERT_LT(partial, 1.0);

    view.setModel(compact(false));
    // The way out starts at the value drawn now, not at 1, so the body does not jump to its full
    // lift before sinking.
    EXPECT_DOUBLE_EQ(animation->startValue().toDouble(), partial);
    EXPECT_EQ(animation->endValue().toDouble(), 0.0);
    animation->setCurrentTime(HubView::hoverAnimationMs);
    EXPECT_EQ(view.hoverLiftProgress(), 0.0);
}

// MARK: The notch body between compact and expanded

namespace {

HubViewModel notchIn(HubPresentationState state, bool reduceMotion = false)
{
    HubViewModel model;
    model.state = state;
    model.reduceMotion = reduceMotion;
    model.reduceTransparency = true; // a known, solid expanded background
    return model;
}

/// A shown notch view of the expanded panel's size, first drawn compact, in
/// a light theme (whose background is told apart from the body's black).
struct ShownNotch {
    HubView view;
    ShownNotch()
    {
        // The light environment is in place before the first model is set, so the first painting
        // already uses its colours.
        design::DesignEnvironment light;
        light.theme = design::ThemeTable::palette(design::ThemeKey::Ondrel, design::ThemeVariant::Light);
        design::DesignScope::install(&view)->setEnvironment(light);
        // Stops Qt from filling the widget itself, so pixels the view doesn't paint stay
        // transparent.
        view.setAttribute(Qt::WA_TranslucentBackground);
        view.resize(600, 440);
        view.setModel(notchIn(HubPresentationState::Compact));
        view.show();
        // Delivers the pending show and paint events, so the compact body has really been drawn
        // before a test changes the state.
        QApplication::processEvents();
    }
    /// The view as the window shows it, its children over its own painting.
    QImage render()
    {
        // Starts from a fully transparent image. A spot the view leaves unpainted then has an
        // alpha of 0, which expectMix() catches.
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    /// Opens (with `content`, or none) or closes the way the surface does.
    void show(HubPresentationState state, QWidget *content = nullptr, bool reduceMotion = false)
    {
        // The content changes before the state. On closing, the widget is thus already gone when
        // the spring starts, and the view has to go on showing the old panel from a picture of it.
        view.setExpandedContent(content);
        view.setModel(notchIn(state, reduceMotion));
    }
    QVariantAnimation &spring() { return *view.stateAnimation(); }
};

// Inside both outlines, clear of the unavailable view's text.
const QPoint bodyPoint(300, 30);

// Expects each channel on the straight line between the two colours, give or take 3 for rounding.
// From black to red at a progress of 0.4, red should be 255 * 0.4 = 102, and 99 to 105 passes. An
// alpha of 255 is required too, so the body may not turn see-through in mid-fade.
void expectMix(QRgb pixel, const QColor &from, const QColor &to, double progress, const char *where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(qAlpha(pixel), 255);
    EXPECT_NEAR(qRed(pixel), from.red() + (to.red() - from.red()) * progress, 3);
    EXPECT_NEAR(qGreen(pixel), from.green() + (to.green() - from.green()) * progress, 3);
    EXPECT_NEAR(qBlue(pixel), from.blue() + (to.blue() - from.blue()) * progress, 3);
}

} // namespace

// Opens and closes one notch, then turns it back half-way and repeats both changes with reduced
// motion. Each part relies on the body having settled in the part before.
TEST(HubViewStateSpring, TheCornersPassThroughTheRadiiBetweenOnTheFramesSpring)
{
    ShownNotch notch;
    EXPECT_EQ(notch.view.notchShape(), NotchShape::compact()) << "the first body is drawn as it is";

    // The body's spring is the window frame's: they move as one.
    const QEasingCurve curve = notch.spring().easingCurve();
    // The same time in milliseconds is divided by each animation's own length, so the two are
    // compared at the same real moment even if their lengths differ.
    for (int ms = 0; ms <= platform::QtPanelWindow::frameAnimationMs; ms += 10)
        EXPECT_NEAR(curve.valueForProgress(double(ms) / HubView::stateAnimationMs),
                    platform::QtPanelWindow::springProgress(double(ms) / platform::QtPanelWindow::frameAnimationMs),
                    0.005)
            << ms << " ms";

    struct Leg {
        const char *name;
        HubPresentationState state;
        NotchShape from, to;
    };
    // The closing leg starts from the expanded shape the opening leg ends on, so their order
    // matters.
    for (const Leg &leg : {Leg{"opening", HubPresentationState::Expanded, NotchShape::compact(), NotchShape::expanded()},
                           Leg{"closing", HubPresentationState::Compact, NotchShape::expanded(), NotchShape::compact()}}) {
        SCOPED_TRACE(leg.name);
        notch.show(leg.state);
        ASSERT_EQ(notch.spring().state(), QAbstractAnimation::Running);
        // Pins the spring to its first frame, where the old radii must still be drawn.
        notch.spring().setCurrentTime(0);
        EXPECT_EQ(notch.view.notchShape(), leg.from) << "no jump to the new radii";
        notch.spring().setCurrentTime(60);
        const NotchShape mid = notch.view.notchShape();
        // Sorts the two ends first, so it works for radii that grow as well as those that shrink.
        // The ends themselves don't count as between.
        const auto between = [](double v, double a, double b) { return v > std::min(a, b) && v < std::max(a, b); };
        EXPECT_TRUE(between(mid.topCornerRadius, leg.from.topCornerRadius, leg.to.topCornerRadius)) << mid.topCornerRadius;
        EXPECT_TRUE(between(mid.bottomCornerRadius, leg.from.bottomCornerRadius, leg.to.bottomCornerRadius))
            << mid.bottomCornerRadius;
        // Compares the whole path, so the outline has to use both radii of the moment and the
        // view's full rectangle.
        EXPECT_EQ(notch.view.outline(), mid.path(QRectF(notch.view.rect()))) << "the outline is drawn with them";
        notch.spring().setCurrentTime(HubView::stateAnimationMs);
        EXPECT_EQ(notch.view.notchShape(), leg.to);
    }

    // Turned back in mid-flight: from the radii drawn now.
    notch.show(HubPresentationState::Expanded);
    notch.spring().setCurrentTime(80);
    const NotchShape partway = notch.view.notchShape();
    notch.show(HubPresentationState::Compact);
    // Read before the time is moved, so it checks the very first value after the turn. A spring
    // restarted from the expanded radii would jump here.
    EXPECT_EQ(notch.view.notchShape(), partway);
    notch.spring().setCurrentTime(HubView::stateAnimationMs);
    EXPECT_EQ(notch.view.notchShape(), NotchShape::compact());

    // Reduce motion: the new radii at once, both ways.
    for (const HubPresentationState state : {HubPresentationState::Expanded, HubPresentationState::Compact}) {
        // Starts from the settled compact body, so the first round is a real opening and the
        // second a real closing. Neither may leave the spring running.
        notch.show(state, nullptr, true);
        EXPECT_NE(notch.spring().state(), QAbstractAnimation::Running);
        EXPECT_EQ(notch.view.notchShape(),
                  state == HubPresentationState::Expanded ? NotchShape::expanded() : NotchShape::compact());
    }
}

// Reads one pixel inside the body at the start, middle and end of each change. The mix expected in
// mid-spring comes from the view's own expansion(), so colour and shape are checked against the
// same progress.
TEST(HubViewStateSpring, TheBodyTurnsFromBlackToThePanelAndTheClosingPanelFadesIntoBlack)
{
    ShownNotch notch;
    const QColor black(0, 0, 0);
    // Taken from the view's environment, so the expected colour follows the theme installed on it.
    const QColor panel = design::DesignScope::environment(&notch.view).themeColor(design::DSColor::bg);
    // If the panel were nearly black, the tolerance of 3 would let a wrong mix pass.
    ASSERT_GT(std::max({panel.red(), panel.green(), panel.blue()}), 60) << "a background told apart from black";
    expectMix(notch.render().pixel(bodyPoint), black, black, 0, "compact");

    // Opening, over content that lets the body show through: black first,
    // then the panel's background, never the background on the first frame.
    notch.show(HubPresentationState::Expanded, new QWidget);
    // Goes back to the first frame, where the expansion is 0 and the body must still be pure
    // black.
    notch.spring().setCurrentTime(0);
    expectMix(notch.render().pixel(bodyPoint), black, panel, 0, "opening, first frame");
    notch.spring().setCurrentTime(60);
    const double opened = notch.view.expansion();
    // Keeps the sample well away from both ends, so the mixed colour can't be mistaken for plain
    // black or for the finished panel.
    ASSERT_GT(opened, 0.1);
    ASSERT_LT(opened, 0.9);
    expectMix(notch.render().pixel(bodyPoint), black, panel, opened, "opening, mid-spring");
    notch.spring().setCurrentTime(HubView::stateAnimationMs);
    expectMix(notch.render().pixel(bodyPoint), black, panel, 1, "open");

    // Closing: the panel's content stays in sight and fades into the black
    // as the body shrinks; it is gone once the spring has settled.
    auto *content = new QWidget;
    // Makes the content paint an opaque red over the body. Red at the test pixel can then come
    // only from the content, not from the panel's background.
    content->setAutoFillBackground(true);
    QPalette red = content->palette();
    red.setColor(QPalette::Window, Qt::red);
    content->setPalette(red);
    // Opened with reduced motion, so the panel is fully open at once and the closing below starts
    // from an expansion of 1.
    notch.show(HubPresentationState::Expanded, content, true);
    notch.render();
    // Closes with the spring running and no content set, so the red below can come only from the
    // kept picture.
    notch.show(HubPresentationState::Compact);
    ASSERT_TRUE(notch.view.isShowingClosingPanel());
    notch.spring().setCurrentTime(60);
    const double closing = notch.view.expansion();
    ASSERT_GT(closing, 0.1);
    ASSERT_LT(closing, 0.9);
    // The expansion falls from 1 to 0 on the way, so the same black-to-red mix is used as for an
    // opening: at 0.4, 40 percent of the red is left.
    expectMix(notch.render().pixel(bodyPoint), black, Qt::red, closing, "closing, mid-spring");
    notch.spring().setCurrentTime(HubView::stateAnimationMs);
    EXPECT_FALSE(notch.view.isShowingClosingPanel()) << "the picture goes with the spring";
    expectMix(notch.render().pixel(bodyPoint), black, black, 0, "closed");

    // Reduce motion: black at once, no picture left behind.
    notch.show(HubPresentationState::Expanded, new QWidget, true);
    expectMix(notch.render().pixel(bodyPoint), black, panel, 1, "reduce motion, open");
    // No time is set after this call: the black body must be there in the very next render.
    notch.show(HubPresentationState::Compact, nullptr, true);
    EXPECT_FALSE(notch.view.isShowingClosingPanel());
    expectMix(notch.render().pixel(bodyPoint), black, black, 0, "reduce motion, closed");
}

// MARK: The side notch between tab, strip and panel

namespace {

using Phase = ferrick::hub::SideNotchModel::Phase;

/// The motion's values sampled every 1/240 s from `from` to `to`.
template<typename F>
std::vector<double> sampled(double from, double to, F value)
{
    std::vector<double> values;
    // The small slack makes up for rounding that builds up in t, so the sample at `to` is not
    // lost: from 10 to 11 gives 241 values.
    for (double t = from; t <= to + 1e-9; t += 1.0 / 240)
        values.push_back(value(t));
    return values;
}

} // namespace

// Times are absolute seconds and the change happens at 10, so 10.16 means 0.16 s into it. A level
// of 0 is the tab and 1 the strip.
TEST(SideNotchMotion, TheStripSpringsOpenWithALittleBounceAndItsCellsCascadeIn)
{
    SideNotchMotion motion;
    motion.setPhase(Phase::Strip, 10, false);
    EXPECT_EQ(motion.level(10), 0);
    // One second of samples covers the whole spring, as it settles before 11.
    const std::vector<double> levels = sampled(10, 11, [&](double t) { return motion.level(t); });
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 1.01) << "damping 0.7 passes the strip a little";
    // An exact comparison: at its settling time the level has to be the target itself, not merely
    // close to it.
    EXPECT_EQ(motion.level(motion.settlesAt()), 1);
    EXPECT_LT(motion.settlesAt(), 11);

    // The first cell starts 0.16 s in, each next one 0.03 s later; 0.2 s each.
    EXPECT_EQ(motion.cellOpacity(0, 10.16), 0);
    EXPECT_GT(motion.cellOpacity(0, 10.20), 0);
    EXPECT_EQ(motion.cellOpacity(1, 10.19), 0);
    EXPECT_EQ(motion.cellOpacity(0, 10.36), 1);
    // Cell 4 starts at 0.16 + 4 * 0.03 = 0.28 s and is done at 0.48 s. At 0.36 s it is still
    // fading in, while cell 0 has just finished.
    EXPECT_LT(motion.cellOpacity(4, 10.36), 1);
    EXPECT_EQ(motion.cellOpacity(4, 10.48), 1);
    // At no moment may a later cell be more visible than the one before it, over the whole
    // cascade.
    for (double t = 10; t < 10.5; t += 0.01) {
        for (int i = 0; i + 1 < SideNotchMotion::maxCells; ++i)
            EXPECT_GE(motion.cellOpacity(i, t), motion.cellOpacity(i + 1, t)) << "cell " << i << " at " << t;
    }
    // The scale follows the cell's opacity: 0.85 when invisible, full size when opaque.
    EXPECT_DOUBLE_EQ(SideNotchMotion::cellScale(0), 0.85);
    EXPECT_DOUBLE_EQ(SideNotchMotion::cellScale(1), 1);
    // The panel's content must stay out of sight while just the strip is open.
    EXPECT_EQ(motion.panelOpacity(10.5), 0);
}

// Built in the strip phase, the motion starts settled at level 1 with its cells in full view,
// without playing an opening first.
TEST(SideNotchMotion, BackToTheTabWithoutOvershootAndTheCellsLeaveAtOnce)
{
    SideNotchMotion motion(Phase::Strip);
    motion.setPhase(Phase::Rest, 5, false);
    const std::vector<double> levels = sampled(5, 6, [&](double t) { return motion.level(t); });
    for (std::size_t i = 1; i < levels.size(); ++i) {
        // The slack of 1e-12 absorbs rounding between neighbouring samples and is far too small to
        // hide a bounce.
        EXPECT_LE(levels[i], levels[i - 1] + 1e-12) << "critically damped: straight back, step " << i;
        EXPECT_GE(levels[i], 0) << "step " << i;
    }
    // Cell 4 has the longest wait of those tried on the way in, 0.28 s. Being below full opacity
    // after 0.1 s shows that this wait does not apply on the way out.
    EXPECT_LT(motion.cellOpacity(4, 5.1), 1) << "no delay on the way out";
    // The fade out also takes 0.2 s, so nothing is left of the cell at 5.2.
    EXPECT_EQ(motion.cellOpacity(0, 5.2), 0);
}

// The content waits 0.18 s and then fades in over another 0.18 s: 0.27 s is in the middle of the
// fade and 0.36 s is its end.
TEST(SideNotchMotion, ThePanelContentFadesInAfterThePanelHasGrown)
{
    SideNotchMotion motion(Phase::Strip);
    motion.setPhase(Phase::Panel, 0, false);
    EXPECT_EQ(motion.panelOpacity(0.18), 0);
    EXPECT_GT(motion.panelOpacity(0.27), 0);
    EXPECT_LT(motion.panelOpacity(0.27), 1);
    EXPECT_EQ(motion.panelOpacity(0.36), 1);
    motion.setPhase(Phase::Rest, 1, false);
    // Only 0.05 s after the change, well inside the 0.18 s wait of the way in, the opacity has
    // already dropped.
    EXPECT_LT(motion.panelOpacity(1.05), 1) << "it fades out without waiting";
}

// The third argument turns reduced motion on for that change. It affects the level only: the first
// cell still waits 0.16 s and fades for 0.2 s.
TEST(SideNotchMotion, ReduceMotionJumpsTheLevelButKeepsTheFades)
{
    SideNotchMotion motion;
    motion.setPhase(Phase::Strip, 0, true);
    EXPECT_EQ(motion.level(0), 1);
    EXPECT_EQ(motion.cellOpacity(0, 0.16), 0);
    EXPECT_EQ(motion.cellOpacity(0, 0.36), 1);
    // A drag draws something else: no spring into or out of it either.
    motion.setPhase(Phase::Drag, 1, false);
    // Motion is not reduced for this change, yet the level is at 0 in the same instant, so the
    // jump comes from the drag phase itself.
    EXPECT_EQ(motion.level(1), 0);
    motion.setPhase(Phase::Rest, 2, false);
    // Leaving the drag starts no spring either, and the level stays at 0.
    EXPECT_EQ(motion.level(2), 0);
}

// Turns back twice in mid-flight, once for the level and once for the cells, and compares the
// values just before and just after at the same time.
TEST(SideNotchMotion, AChangeInMidFlightContinuesFromWhereTheLevelIs)
{
    SideNotchMotion motion;
    motion.setPhase(Phase::Strip, 0, false);
    // Has to be read before the phase changes, because afterwards the motion answers for the new
    // change.
    const double before = motion.level(0.1);
    // Makes sure the strip is well on its way, since a level near 0 would hide a jump back to the
    // tab.
    ASSERT_GT(before, 0.3);
    motion.setPhase(Phase::Rest, 0.1, false);
    EXPECT_NEAR(motion.level(0.1), before, 1e-9);
    EXPECT_GT(motion.level(0.11), motion.level(0.1) - 0.2) << "no jump";
    // Cells half faded in go out from where they are.
    motion.setPhase(Phase::Strip, 0.2, false);
    // The strip was asked for again at 0.2, so cell 0 starts at 0.36 and ends at 0.56, which puts
    // 0.46 in the middle of its fade.
    const double half = motion.cellOpacity(0, 0.46);
    ASSERT_GT(half, 0);
    ASSERT_LT(half, 1);
    motion.setPhase(Phase::Rest, 0.46, false);
    EXPECT_NEAR(motion.cellOpacity(0, 0.46), half, 1e-9);
    // From there the opacity falls straight away, with no second wait.
    EXPECT_LT(motion.cellOpacity(0, 0.5), half);
}

// Changes the phase on the model alone: the view has to notice it and start its own animation.
TEST(SideNotchViewMotion, TheDrawnLevelFollowsItsAnimation)
{
    SideNotchModel model;
    // The window, tab, strip and panel frames all end at x = 1512 (for the tab, 1486 + 26), so
    // they grow from one shared screen edge.
    model.setWindowFrame({{1400, 400}, {112, 300}});
    model.setTabFrame({{1486, 504}, {26, 92}});
    model.setStripFrame({{1468, 430}, {44, 240}});
    model.setPanelFrame({{800, 300}, {712, 480}});
    SideNotchView view(model, false);
    // The same size as the model's window frame, so the view and the model's frames fit together.
    view.resize(112, 300);
    model.setPhase(Phase::Strip);
    QVariantAnimation *animation = view.motionAnimation();
    ASSERT_NE(animation, nullptr);
    animation->setCurrentTime(0);
    EXPECT_EQ(view.level(), 0);
    animation->setCurrentTime(100);
    EXPECT_GT(view.level(), 0);
    // The limit lies above 1 because the spring may pass the strip a little before it settles.
    EXPECT_LT(view.level(), 1.2);
    animation->setCurrentTime(animation->duration());
    EXPECT_EQ(view.level(), 1);
    // Reduced motion: the next change lands at once.
    model.setReduceMotion(true);
    model.setPhase(Phase::Rest);
    // Read directly after the phase change, with no animation time set, so the level must already
    // be final.
    EXPECT_EQ(view.level(), 0);
}

// No pointer means its position is not known yet. No interval means that polling stops altogether.
struct PollCase {
    const char *name;
    Phase phase;
    std::optional<core::Point> pointer;
    std::optional<double> interval;
};
void PrintTo(const PollCase &row, std::ostream *os) { *os << row.name; }

class SideNotchPointerWatchTable : public ::testing::TestWithParam<PollCase>
{
};

// Calls the static rule directly with one fixed tab, so no timer and no real pointer take part.
TEST_P(SideNotchPointerWatchTable, PollsOnlyWhileThePointerCanMatter)
{
    const core::Rect tab{{1486, 504}, {26, 92}};
    EXPECT_EQ(SideNotchPointerWatch::pollInterval(GetParam().phase, GetParam().pointer, tab), GetParam().interval);
}

// At rest the reach is 120 around the tab: x = 1366 is exactly 120 from its left edge at 1486 and
// still near, 1365 is far. The distance counts vertically too: y = 100 is far below the tab's
// lower edge at 504 even though x lies inside it. An unknown or NaN position falls to the short
// interval, so the pointer is not missed. An open strip polls at the short interval even with the
// pointer far away.
INSTANTIATE_TEST_SUITE_P(
    Rows, SideNotchPointerWatchTable,
    ::testing::Values(
        PollCase{"PanelOpen", Phase::Panel, core::Point{1500, 550}, std::nullopt},
        PollCase{"Dragging", Phase::Drag, core::Point{1500, 550}, std::nullopt},
        PollCase{"StripFarAway", Phase::Strip, core::Point{10, 10}, SideNotchPointerWatch::nearSeconds},
        PollCase{"RestOnTheTab", Phase::Rest, core::Point{1500, 550}, SideNotchPointerWatch::nearSeconds},
        PollCase{"RestWithinReach", Phase::Rest, core::Point{1486 - 120, 550}, SideNotchPointerWatch::nearSeconds},
        PollCase{"RestJustOutOfReach", Phase::Rest, core::Point{1486 - 121, 550}, SideNotchPointerWatch::farSeconds},
        PollCase{"RestFarBelow", Phase::Rest, core::Point{1500, 100}, SideNotchPointerWatch::farSeconds},
        PollCase{"RestNotYetKnown", Phase::Rest, std::nullopt, SideNotchPointerWatch::nearSeconds},
        PollCase{"RestNotANumber", Phase::Rest, core::Point{std::nan(""), 550}, SideNotchPointerWatch::nearSeconds}),
    [](const auto &info) { return std::string(info.param.name); });

// MARK: The bubble panel's outline

namespace {

// Builds the reference outline with Qt's own rounded rectangle. Paths compare element by element,
// so an equal shape drawn in another way would not match.
QPainterPath roundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

// In a 30 by 10 rectangle the largest radius is 10 / 2 = 5, so 20 is cut to 5 while 3 passes
// unchanged. Negative and NaN radii count as 0. A rectangle without a positive width and height
// gives an empty path.
TEST(BubbleShape, KeepsItsCornersWithinTheRectangle)
{
    const QRectF wide(0, 0, 30, 10);
    EXPECT_EQ(BubbleShape{20}.path(wide), roundedRect(wide, 5)) << "at most half the shorter side";
    EXPECT_EQ(BubbleShape{3}.path(wide), roundedRect(wide, 3));
    EXPECT_EQ(BubbleShape{-4}.path(wide), roundedRect(wide, 0)) << "a negative radius: square corners";
    EXPECT_EQ(BubbleShape{std::nan("")}.path(wide), roundedRect(wide, 0));
    EXPECT_TRUE(BubbleShape{20}.path(QRectF(0, 0, 0, 10)).isEmpty());
    EXPECT_TRUE(BubbleShape{20}.path(QRectF(0, 0, 30, -1)).isEmpty());
    // Half-way from 20 to 10 is 15. The result is a shape again, so an animation can use it
    // directly.
    EXPECT_EQ(BubbleShape::interpolated({20}, {10}, 0.5), BubbleShape{15});
}

// Changes the radius alone, in an expanded state that stays the same, so the shape has to animate
// without any change of state.
TEST(HubViewBubbleShape, ANewCornerRadiusIsReachedThroughTheOnesBetween)
{
    HubView view;
    HubViewModel model;
    model.state = HubPresentationState::Expanded;
    model.surfaceStyle.style = HubViewSurfaceStyle::Bubble{20};
    view.setModel(model);
    EXPECT_EQ(view.bubbleShape(), BubbleShape{20}) << "the first shape is drawn as it is";

    model.surfaceStyle.style = HubViewSurfaceStyle::Bubble{10};
    view.setModel(model);
    // Held at the first frame, where the old radius of 20 must still be drawn.
    view.bubbleShapeAnimation()->setCurrentTime(0);
    EXPECT_EQ(view.bubbleShape(), BubbleShape{20});
    view.bubbleShapeAnimation()->setCurrentTime(HubView::bubbleShapeAnimationMs / 2);
    EXPECT_GT(view.bubbleShape().cornerRadius, 10);
    EXPECT_LT(view.bubbleShape().cornerRadius, 20);
    view.bubbleShapeAnimation()->setCurrentTime(HubView::bubbleShapeAnimationMs);
    EXPECT_EQ(view.bubbleShape(), BubbleShape{10});

    // The flag arrives in the same model as the new radius, so the view must read it before
    // deciding whether to animate from 10 to 16.
    model.reduceMotion = true;
    model.surfaceStyle.style = HubViewSurfaceStyle::Bubble{16};
    view.setModel(model);
    EXPECT_EQ(view.bubbleShape(), BubbleShape{16}) << "reduce motion: at once";
}

// The hub's motion: the panel's animated frame changes and the root view's
// hover lift, driven with setCurrentTime (no wall clock).
#include "FerrickHub/HubView.h"
#include "FerrickHub/NotchGeometry.h"

#include "Platform/ScreenService.h"
#include "Platform/x11/QtPanelWindow.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QWidget>

#include <gtest/gtest.h>

using namespace ferrick;
using namespace ferrick::hub;
using core::HubPresentationState;

namespace {

const core::Rect primary{{0, 0}, {1512, 982}};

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
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel.widget(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    EXPECT_EQ(offered, QStringList{QStringLiteral("text/plain")});
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(panel.widget(), &leave);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(ends, 0) << "a drag that leaves may come back; its end elsewhere is never reported";

    QMimeData html;
    html.setData(QStringLiteral("text/html"), "<b>hi</b>");
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &html, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel.widget(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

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
    QPropertyAnimation *animation = panel.frameAnimation();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->duration(), platform::QtPanelWindow::frameAnimationMs);
    EXPECT_EQ(animation->startValue().toRect(), qtRect(compactFrame));
    EXPECT_EQ(animation->endValue().toRect(), qtRect(expandedFrame));
    EXPECT_EQ(panel.frame(), expandedFrame) << "the frame reports the target at once";

    animation->setCurrentTime(animation->duration() / 4);
    const QRect midway = panel.widget()->geometry();
    EXPECT_GT(midway.width(), qtRect(compactFrame).width());
    EXPECT_LT(midway.width(), qtRect(expandedFrame).width());

    animation->setCurrentTime(animation->duration());
    EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(panel.widget()->geometry(), qtRect(expandedFrame));
    EXPECT_EQ(panel.widget()->minimumSize(), qtRect(expandedFrame).size()) << "fixed size again once arrived";
    EXPECT_EQ(panel.widget()->maximumSize(), qtRect(expandedFrame).size());

    // Reduce motion: straight to the frame, stopping nothing half-way.
    panel.setFrame(compactFrame, true);
    ASSERT_EQ(animation->state(), QAbstractAnimation::Running);
    panel.setFrame(expandedFrame, false);
    EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(panel.widget()->geometry(), qtRect(expandedFrame));
}

TEST(HubViewHoverLift, EasesOutOverItsTimeAndOnlyOnACompactBody)
{
    HubView view;
    view.setModel(compact(false));
    EXPECT_EQ(view.hoverLiftProgress(), 0.0);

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
    for (const Row &row : {Row{"expanded", HubPresentationState::Expanded}, Row{"hidden", HubPresentationState::Hidden}}) {
        HubViewModel model = compact(true);
        model.state = row.state;
        view.setModel(model);
        EXPECT_NE(animation->state(), QAbstractAnimation::Running) << row.name;
        EXPECT_EQ(view.hoverLiftProgress(), 0.0) << row.name;
    }
}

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
    EXPECT_DOUBLE_EQ(animation->startValue().toDouble(), partial);
    EXPECT_EQ(animation->endValue().toDouble(), 0.0);
    animation->setCurrentTime(HubView::hoverAnimationMs);
    EXPECT_EQ(view.hoverLiftProgress(), 0.0);
}

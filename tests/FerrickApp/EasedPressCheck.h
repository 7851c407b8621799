#pragma once

#include "FerrickDesign/DSPressableButton.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace ferrick::app::testsupport {

inline void sendMouse(QWidget *widget, QEvent::Type type, QPointF at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

/// Presses `button` with the pointer, then slides off it and lets go (so the
/// press runs no action), stepping the press clock: the face eases into the
/// pressed look over 0.12 s and back out of it the same way, drawn part way at
/// half time. With `reduced` both changes show at once.
inline void expectEasedPress(design::DSPressableButton *button, bool reduced = false)
{
    ASSERT_NE(button, nullptr);
    QVariantAnimation *clock = button->pressAnimation();
    const QPointF centre = QRectF(button->rect()).center();
    const QImage rest = button->grab().toImage();

    sendMouse(button, QEvent::MouseButtonPress, centre);
    ASSERT_TRUE(button->isDown());
    if (reduced) {
        EXPECT_NE(clock->state(), QAbstractAnimation::Running);
        EXPECT_DOUBLE_EQ(button->pressProgress(), 1);
    } else {
        ASSERT_EQ(clock->state(), QAbstractAnimation::Running);
        EXPECT_EQ(clock->duration(), design::DSPressableButton::animationMs);
        EXPECT_EQ(clock->easingCurve().type(), QEasingCurve::OutQuad);
        clock->setCurrentTime(clock->duration() / 2);
        EXPECT_GT(button->pressProgress(), 0.5) << "eased out: most of the way at half time";
        EXPECT_LT(button->pressProgress(), 1);
        const QImage half = button->grab().toImage();
        clock->setCurrentTime(clock->duration());
        EXPECT_NE(half, rest);
        EXPECT_NE(half, button->grab().toImage());
    }
    EXPECT_DOUBLE_EQ(button->pressProgress(), 1);
    EXPECT_NE(button->grab().toImage(), rest) << "pressed, the face shrinks and dims";

    const QPointF outside(button->width() + 20, centre.y());
    sendMouse(button, QEvent::MouseMove, outside);
    sendMouse(button, QEvent::MouseButtonRelease, outside);
    EXPECT_FALSE(button->isDown());
    if (!reduced) {
        ASSERT_EQ(clock->state(), QAbstractAnimation::Running);
        clock->setCurrentTime(clock->duration() / 2);
        EXPECT_GT(button->pressProgress(), 0);
        EXPECT_LT(button->pressProgress(), 0.5);
        clock->setCurrentTime(clock->duration());
    }
    EXPECT_NE(clock->state(), QAbstractAnimation::Running);
    EXPECT_DOUBLE_EQ(button->pressProgress(), 0);
    EXPECT_EQ(button->grab().toImage(), rest);
}

} // namespace ferrick::app::testsupport

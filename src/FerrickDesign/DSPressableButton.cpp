#include "FerrickDesign/DSPressableButton.h"

#include "FerrickDesign/DSKeyboardReach.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DesignScope.h"

#include <QPainter>
#include <QVariantAnimation>

namespace ferrick::design {

double DSPressableButton::scale(double p)
{
    return 1 + (pressedScale - 1) * p;
}

double DSPressableButton::opacity(double p)
{
    return 1 + (pressedOpacity - 1) * p;
}

DSPressableButton::DSPressableButton(FacePainter face, QSize faceSize, QWidget *parent)
    : QAbstractButton(parent)
    , m_face(std::move(face))
    , m_faceSize(faceSize)
    , m_animation(DSKit::progressAnimation(this, animationMs, QEasingCurve::OutQuad, [this] { update(); }))
{
    setFocusPolicy(Qt::StrongFocus);
    DSKeyboardReach::makeReachable(this);
    connect(this, &QAbstractButton::pressed, this, [this] { pressTo(1); });
    connect(this, &QAbstractButton::released, this, [this] { pressTo(0); });
}

void DSPressableButton::pressTo(double target)
{
    if (reducesMotion()) {
        DSKit::jumpTo(m_animation, target);
        update();
        return;
    }
    DSKit::animateTo(m_animation, target);
}

DSPressableButton::~DSPressableButton() = default;

double DSPressableButton::pressProgress() const
{
    return DSKit::progress(m_animation);
}

void DSPressableButton::focusInEvent(QFocusEvent *event)
{
    DSKit::noteFocusIn(this, event);
    QAbstractButton::focusInEvent(event);
}

void DSPressableButton::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = DesignScope::environment(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double p = pressProgress();
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(scale(p), scale(p));
    painter.translate(-centre);
    painter.setOpacity(opacity(p));
    if (m_face)
        m_face(painter, rect(), env);
    if (DSKit::showsFocusRing(this))
        DSKit::paintFocusRing(painter, dsClipPath(rect(), env.styleTokens(), m_focusRingRole), env);
}

} // namespace ferrick::design

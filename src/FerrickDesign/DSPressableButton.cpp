/*
 * Wraps an owner's face painter in a button that adds press feedback and a focus ring. The pressed
 * and released signals move one animation through pressTo, and paintEvent turns its progress into
 * a scale and an opacity. The ring is drawn under the same transform, in a colour based on a
 * second rendering of the face, so the face painter can run twice in one paint and must give the
 * same picture both times.
 */
#include "FerrickDesign/DSPressableButton.h"

#include "FerrickDesign/DSKeyboardReach.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DesignScope.h"

#include <QImage>
#include <QPainter>
#include <QVariantAnimation>

#include <iterator>

namespace ferrick::design {

double DSPressableButton::scale(double p)
{
    // Linear between the two looks: halfway, at p = 0.5, the scale is 1 - 0.04 * 0.5 = 0.98.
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
    // Asked at each press and release, so a changed setting takes effect with the next one.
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

QColor DSPressableButton::faceUnderRing(const DesignEnvironment &env) const
{
    // The face is the owner's drawing: it is drawn once more, unpressed, on
    // its own, and read where the ring lies (the middle of each edge, just
    // inside), so the ring takes a colour that stands out from it.
    if (!m_face || width() <= 4 || height() <= 4)
        return QColor(Qt::transparent);
    QImage picture(size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; without this, places the face leaves bare would be
    // sampled as noise.
    picture.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, true);
        m_face(painter, rect(), env);
    }
    const int inset = 1;
    const QPoint samples[] = {{width() / 2, inset}, {width() / 2, height() - 1 - inset}, {inset, height() / 2},
                              {width() - 1 - inset, height() / 2}};
    double red = 0, green = 0, blue = 0, alpha = 0;
    for (const QPoint &at : samples) {
        const QColor c = picture.pixelColor(at);
        // Weighted by alpha so that bare samples do not darken the mean: two opaque red samples
        // and two empty ones give pure red at alpha 2 / 4 = 0.5.
        red += c.redF() * c.alphaF();
        green += c.greenF() * c.alphaF();
        blue += c.blueF() * c.alphaF();
        alpha += c.alphaF();
    }
    if (alpha <= 0)
        return QColor(Qt::transparent);
    const double n = std::size(samples);
    return QColor::fromRgbF(float(red / alpha), float(green / alpha), float(blue / alpha), float(alpha / n));
}

void DSPressableButton::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = DesignScope::environment(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double p = pressProgress();
    const QPointF centre = QRectF(rect()).center();
    // Moves the origin to the centre, scales and moves back; scaling alone would pull the face
    // towards the top left corner.
    painter.translate(centre);
    painter.scale(scale(p), scale(p));
    painter.translate(-centre);
    painter.setOpacity(opacity(p));
    if (m_face)
        m_face(painter, rect(), env);
    if (DSKit::showsFocusRing(this))
        DSKit::paintFocusRing(painter, dsClipPath(rect(), env.styleTokens(), m_focusRingRole), env, faceUnderRing(env));
}

} // namespace ferrick::design

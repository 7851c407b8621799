/*
 * Draws a clickable card whose fill, border, scale and shadow follow one animated progress value.
 * Enter and leave events only set the animation's target; its callback then renews the shadow and
 * asks for a repaint, which reads the progress again and blends the two looks. Mouse, keyboard and
 * the accessible press action all end in the same clicked signal.
 */
#include "FerrickDesign/DSHoverCard.h"

#include "FerrickDesign/DSFrameInk.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSShadow.h"
#include "FerrickDesign/DesignScope.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace ferrick::design {

DSHoverCard::Look DSHoverCard::look(const std::optional<QColor> &accent, bool isHovering,
                                    const DesignEnvironment &environment)
{
    // An accent wins over hovering: both states get the same look, so only scale and shadow then
    // show the hover. Its own opacity counts, so an accent at 0.5 gives a border at 0.175.
    if (accent) {
        QColor border = *accent;
        border.setAlphaF(float(accent->alphaF() * 0.35));
        return {ThemeToken::Raised, border};
    }
    if (isHovering) {
        QColor mark = environment.accentColor(DSAccentRole::Mark);
        mark.setAlphaF(0.4f);
        return {ThemeToken::Raised, mark};
    }
    return {ThemeToken::Surface, DSFrameInk::color(environment)};
}

DSHoverCard::DSHoverCard(std::optional<QColor> accent, QWidget *parent)
    : QWidget(parent)
    , m_accent(std::move(accent))
    , m_layout(new QVBoxLayout(this))
    , m_animation(DSKit::progressAnimation(this, animationMs, QEasingCurve::OutQuad, [this] {
        applyShadow();
        update();
    }))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    DSKit::setAccessibleValue(this, QAccessible::Button, QString());
    DSKit::addAccessibleAction(this, QAccessibleActionInterface::pressAction(), [this] { Q_EMIT clicked(); });
    // The content sits 8 points inside the drawn face, not the widget: with the lift room that
    // makes margins of 12 and 10.
    m_layout->setContentsMargins(8 + liftRoomX, 8 + liftRoomY, 8 + liftRoomX, 8 + liftRoomY);
    applyShadow();
}

DSHoverCard::~DSHoverCard() = default;

double DSHoverCard::fittedScale(double lift, const QSizeF &face, const QSizeF &bounds)
{
    double scale = 1 + (hoverScale - 1) * std::clamp(lift, 0.0, 1.0);
    // A point short of the edges: the face's antialiased rim stays inside too.
    if (face.width() > 0 && face.height() > 0)
        scale = std::min({scale, std::max(1.0, (bounds.width() - 2) / face.width()),
                          std::max(1.0, (bounds.height() - 2) / face.height())});
    return scale;
}

QRectF DSHoverCard::faceRect() const
{
    return QRectF(rect()).adjusted(liftRoomX, liftRoomY, -liftRoomX, -liftRoomY);
}

double DSHoverCard::hoverProgress() const
{
    return DSKit::progress(m_animation);
}

void DSHoverCard::applyShadow()
{
    // The shadow blends from the small to the medium one with the hover progress.
    DSShadow::applyBetween(this, DSShadowStyle::sm, DSShadowStyle::md, hoverProgress());
}

void DSHoverCard::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    DSKit::animateTo(m_animation, 1);
    QWidget::enterEvent(event);
}

void DSHoverCard::leaveEvent(QEvent *event)
{
    m_hovering = false;
    DSKit::animateTo(m_animation, 0);
    QWidget::leaveEvent(event);
}

void DSHoverCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The position is checked because a widget keeps receiving the mouse while a button is held: a
    // press dragged off the card and released outside does not click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}

void DSHoverCard::keyPressEvent(QKeyEvent *event)
{
    // Keypad Enter arrives with the keypad modifier, which is masked out here so that it counts as
    // plain. Auto-repeat is refused, so a held key clicks once.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && !event->isAutoRepeat()
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        event->accept();
        Q_EMIT clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DSHoverCard::focusInEvent(QFocusEvent *event)
{
    DSKit::noteFocusIn(this, event);
    QWidget::focusInEvent(event);
}

void DSHoverCard::focusOutEvent(QFocusEvent *event)
{
    // Repaints so that the focus ring goes when the focus does.
    update();
    QWidget::focusOutEvent(event);
}

bool DSHoverCard::event(QEvent *event)
{
    // A card made before it joins its panel takes the shadow (or the frame's
    // none) of the panel's style once placed, before it first shows.
    if (DSKit::isEnvironmentChange(event) || event->type() == QEvent::ParentChange
        || event->type() == QEvent::Polish)
        applyShadow();
    return QWidget::event(event);
}

void DSHoverCard::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = DesignScope::environment(this);
    const StyleTokens &tokens = env.styleTokens();
    const double p = hoverProgress();
    // Both looks are worked out at each paint, so a hover that turns back halfway blends from the
    // colours on screen without a jump.
    const Look rest = look(m_accent, false, env);
    const Look hover = look(m_accent, true, env);
    const QColor fill = DSKit::blend(env.themeColor(rest.fill), env.themeColor(hover.fill), p);
    const QColor border = DSKit::blend(rest.border, hover.border, p);

    QPainter painter(this);
    const QRectF face = faceRect();
    const double scale = fittedScale(p, face.size(), QSizeF(size()));
    const QPointF centre = face.center();
    // Moving the origin to the centre and back makes the face grow evenly on all sides; scaling
    // alone would push it right and down.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    DSRoundedRectangle(DSRadiusRole::Md).fill(fill).strokeBorder(border, 1).draw(painter, face, tokens);
    if (DSKit::showsFocusRing(this))
        DSKit::paintFocusRing(painter, dsClipPath(face.adjusted(1, 1, -1, -1), tokens, DSRadiusRole::Md), env, fill);
}

} // namespace ferrick::design

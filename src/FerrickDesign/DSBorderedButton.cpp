/*
 * Draws and sizes a small outlined button on top of `QAbstractButton`, which supplies the clicking
 * and the pressed state. `paints()` turns the button's state into three paint names, and
 * `paintEvent()` resolves them in the current environment, then draws fill, title, outline and
 * focus ring in that order. The enter and leave handlers keep the hover flag and request the
 * repaint that shows it.
 */
#include "FerrickDesign/DSBorderedButton.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DesignScope.h"

#include <QPainter>

#include <cmath>

namespace ferrick::design {

DSBorderedButton::Paints DSBorderedButton::paints(bool isHovering, bool isPressed, bool isEnabled, bool accentTint)
{
    using P = DSControlPaint;
    // Tested first, so a disabled button ignores the accent tint as well as hover and press.
    if (!isEnabled)
        return {P::SurfaceTone, P::TextMuted, P::Border};
    // The fill is chosen apart from the accent: a hovered button with `accentTint` gets `Elevated`
    // with `AccentMark` for both title and outline.
    const P fill = isHovering || isPressed ? P::Elevated : P::SurfaceTone;
    if (accentTint)
        return {fill, P::AccentMark, P::AccentMark};
    return {fill, P::Text, P::Control};
}

DSBorderedButton::DSBorderedButton(const QString &title, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

DSBorderedButton::~DSBorderedButton() = default;

QSize DSBorderedButton::sizeHint() const
{
    const DSStyledFont font = DSKit::font(DSFont::text(11, DSWeight::semibold), DesignScope::environment(this));
    const QSizeF text = DSKit::textSize(font, this->text());
    // 24 is a minimum height, and a taller font makes the button grow. A title 40.3 wide gives
    // 60.3, rounded up to 61.
    return {int(std::ceil(text.width() + 2 * horizontalPadding)), int(std::ceil(std::max(buttonHeight, text.height())))};
}

// `QAbstractButton` asks this before it accepts a press, so the clickable area follows the style's
// corner shape, with the same radius as the drawing, and not the plain rectangle.
bool DSBorderedButton::hitButton(const QPoint &pos) const
{
    return dsContentShapeScaledContains(rect(), DesignScope::environment(this).styleTokens(), cornerRadius, pos);
}

void DSBorderedButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DSBorderedButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void DSBorderedButton::focusInEvent(QFocusEvent *event)
{
    DSKit::noteFocusIn(this, event);
    QAbstractButton::focusInEvent(event);
}

bool DSBorderedButton::event(QEvent *event)
{
    // The title's font comes from the environment, so a change there can alter the size hint.
    if (DSKit::isEnvironmentChange(event))
        updateGeometry();
    return QAbstractButton::event(event);
}

void DSBorderedButton::setDanger(bool danger)
{
    if (m_danger == danger)
        return;
    m_danger = danger;
    update();
}

void DSBorderedButton::setAccentTint(bool tint)
{
    if (m_accentTint == tint)
        return;
    m_accentTint = tint;
    update();
}

void DSBorderedButton::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = DesignScope::environment(this);
    const StyleTokens &tokens = env.styleTokens();
    const Paints p = paints(m_hovering, isDown(), isEnabled(), m_accentTint);
    QPainter painter(this);
    // Set on the painter before anything is drawn, so a press dims the fill, title, outline and
    // ring together.
    if (isDown() && isEnabled())
        painter.setOpacity(pressedOpacity);
    const QRectF r = rect();
    DSRoundedRectangle::scaled(cornerRadius).fill(env.paint(p.fill)).draw(painter, r, tokens);
    const DSStyledFont font = DSKit::font(DSFont::text(11, DSWeight::semibold), env);
    DSKit::drawText(painter, r.adjusted(horizontalPadding, 0, -horizontalPadding, 0), font, text(),
                    env.paint(p.label), Qt::AlignCenter);
    // Drawn after the fill, which covers the same rectangle and would otherwise hide the line.
    DSRoundedRectangle::scaled(cornerRadius).strokeBorder(env.paint(p.outline), outlineWidth).draw(painter, r, tokens);
    // The ring lies inside the outline, on the face, where it shows.
    constexpr double ringInset = 2;
    // The inset of 2 exceeds the outline's width of 1.5, which leaves the ring's path half a point
    // clear of it.
    if (DSKit::showsFocusRing(this))
        DSKit::paintFocusRing(painter,
                              dsClipPathScaled(r.adjusted(ringInset, ringInset, -ringInset, -ringInset), tokens,
                                               cornerRadius),
                              env, env.paint(p.fill));
}

} // namespace ferrick::design

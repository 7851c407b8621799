/*
 * Draws a call-to-action button whose paints and optional lip follow from its variant and the
 * style's button anatomy. `faceRect()` is the common basis: hit testing, fill, label, outline and
 * focus ring all use it, and it leaves out the lip band where there is one. Presses on the face go
 * through `QAbstractButton`, while presses on the lip are handled here, with a flag that pairs
 * press and release. The anatomy is read from the environment at each use, so nothing about the
 * lip is stored.
 */
#include "FerrickDesign/DSButton.h"

#include "FerrickDesign/AccentResolve.h"
#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSHex.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DesignScope.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ferrick::design {

namespace {
constexpr double lipDarkening = 0.1436;
}

DSButton::Paints DSButton::paints(Variant variant, ButtonAnatomy anatomy, bool isEnabled)
{
    using P = DSControlPaint;
    // When disabled, only `Secondary` still depends on the anatomy: it keeps a filled face in
    // `Flat` and is clear in the others.
    if (!isEnabled) {
        switch (variant) {
        case Variant::Primary: return {P::Elevated, P::TextMuted, std::nullopt};
        case Variant::Secondary:
            return anatomy == ButtonAnatomy::Flat ? Paints{P::SurfaceTone, P::TextMuted, P::Control}
                                                  : Paints{P::Clear, P::TextMuted, P::Border};
        case Variant::Ghost: return {P::Clear, P::TextMuted, std::nullopt};
        }
    }
    switch (variant) {
    case Variant::Primary:
        // `Inverse` uses the text colour as the fill and the plate colour for the label; other
        // anatomies share the accent pair.
        return anatomy == ButtonAnatomy::Inverse ? Paints{P::Text, P::Plate, std::nullopt}
                                                 : Paints{P::AccentFill, P::AccentOn, std::nullopt};
    case Variant::Secondary:
        switch (anatomy) {
        case ButtonAnatomy::Flat: return {P::SurfaceTone, P::Text, P::Control};
        case ButtonAnatomy::Inverse: return {P::Clear, P::Text, P::Text};
        case ButtonAnatomy::Plinth: return {P::SurfaceTone, P::Text, P::Text};
        }
        // Reached for an anatomy not listed above; the final return then gives the same paints as
        // `Ghost`.
        break;
    case Variant::Ghost: return {P::Clear, P::Text, std::nullopt};
    }
    return {P::Clear, P::Text, std::nullopt};
}

bool DSButton::hasLip(Variant variant, ButtonAnatomy anatomy)
{
    // The enabled state plays no part, so disabling a button does not change its height.
    return anatomy == ButtonAnatomy::Plinth && variant != Variant::Ghost;
}

double DSButton::labelTracking(const StyleTokens &tokens)
{
    return tokens.font(DSFontRole::Button).tracking * labelSize;
}

std::uint32_t DSButtonLip::hex(bool isEnabled, const ThemePalette &theme, const AccentResolvedPalette &accent)
{
    const std::uint32_t base = isEnabled ? accent.fill : theme.raised;
    // A base lightness of 0.60 gives a target of 0.4564. At 0.10 the difference would be negative,
    // and the clamp returns 0.01.
    const double target = std::clamp(AccentResolve::oklab(base).L - lipDarkening, 0.01, 0.99);
    return AccentResolve::at(base, target);
}

QColor DSButtonLip::resolve(bool isEnabled, const DesignEnvironment &environment)
{
    return DSHex::color(hex(isEnabled, environment.theme, environment.accent));
}

DSButton::DSButton(const QString &title, Variant variant, Size size, QWidget *parent)
    : QAbstractButton(parent)
    , m_variant(variant)
    , m_size(size)
{
    setText(title);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
}

DSButton::~DSButton() = default;

bool DSButton::standsOnLip() const
{
    return hasLip(m_variant, DesignScope::environment(this).styleTokens().anatomy.button);
}

QRectF DSButton::faceRect() const
{
    QRectF face(rect());
    // With a lip, a widget 40 high has a face from 0 to 37.
    if (standsOnLip())
        face.setBottom(face.bottom() - lipHeight);
    return face;
}

QSize DSButton::sizeHint() const
{
    const DesignEnvironment env = DesignScope::environment(this);
    const DSStyledFont font = DSKit::font(DSFont::buttonLabel, env, labelTracking(env.styleTokens()));
    const QSizeF label = DSKit::textSize(font, text());
    const double width = label.width() + 2 * horizontalPadding;
    // `Compact` ignores the label's height: 24, or 27 with a lip. `Regular` follows it: a label 14
    // high gives 26, or 29 with a lip.
    double height = m_size == Size::Compact ? compactHeight : label.height() + 2 * regularVerticalPadding;
    if (hasLip(m_variant, env.styleTokens().anatomy.button))
        height += lipHeight;
    return {int(std::ceil(width)), int(std::ceil(height))};
}

QSize DSButton::minimumSizeHint() const
{
    // The width may shrink to the two paddings, 24, without room for the label, but the height
    // keeps its full value.
    return {int(2 * horizontalPadding), sizeHint().height()};
}

bool DSButton::isOnLip(const QPointF &pos) const
{
    // The band is half-open: in a widget 40 high, y counts from 37 up to, but not including, 40.
    return standsOnLip() && pos.y() >= height() - lipHeight && pos.y() < height() && pos.x() >= 0
           && pos.x() < width();
}

bool DSButton::hitButton(const QPoint &pos) const
{
    // `QRectF::contains` includes the edges, so the line where face and lip meet belongs to both.
    // `mousePressEvent()` tests the lip first, and a press there counts as a lip press.
    return faceRect().contains(pos);
}

void DSButton::mousePressEvent(QMouseEvent *event)
{
    // The lip triggers the action on its own tap, without the pressed look.
    if (event->button() == Qt::LeftButton && isOnLip(event->position())) {
        // The base class never sees this press, so `isDown()` stays false. The flag tells the
        // release handler to finish the press here instead of passing it on.
        m_lipPress = true;
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void DSButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_lipPress) {
        // Cleared before `click()`, so directly connected slots find no lip press pending. The
        // release of any button ends the press, but only a left release still on the lip triggers
        // the action.
        m_lipPress = false;
        event->accept();
        if (event->button() == Qt::LeftButton && isEnabled() && isOnLip(event->position()))
            click();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void DSButton::focusInEvent(QFocusEvent *event)
{
    DSKit::noteFocusIn(this, event);
    QAbstractButton::focusInEvent(event);
}

bool DSButton::event(QEvent *event)
{
    if (DSKit::isEnvironmentChange(event))
        updateGeometry();
    return QAbstractButton::event(event);
}

void DSButton::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = DesignScope::environment(this);
    const StyleTokens &tokens = env.styleTokens();
    const ButtonAnatomy anatomy = tokens.anatomy.button;
    const Paints p = paints(m_variant, anatomy, isEnabled());
    const QRectF face = faceRect();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // In a widget 40 high the lip spans 3 to 40 and the face 0 to 37. Both are 37 high, so the lip
    // is the face's rectangle moved down, and the face, drawn later, leaves its lower edge
    // showing.
    if (hasLip(m_variant, anatomy)) {
        // Behind the face, from 3 points below its top to the bottom of the padding.
        const QRectF lip(0, lipHeight, width(), height() - lipHeight);
        DSRoundedRectangle(DSRadiusRole::Md).fill(DSButtonLip::resolve(isEnabled(), env)).draw(painter, lip, tokens);
    }

    // The saved state confines the clip to the fill, label and outline; the focus ring is drawn
    // after the restore, without it.
    painter.save();
    dsClip(painter, face, tokens, DSRadiusRole::Md);
    painter.fillRect(face, env.paint(p.fill));
    QColor label = env.paint(p.label);
    // Only the label is dimmed, through its own alpha; the face and outline keep their colours.
    if (isDown())
        label.setAlphaF(float(label.alphaF() * pressedOpacity));
    const DSStyledFont font = DSKit::font(DSFont::buttonLabel, env, labelTracking(tokens));
    DSKit::drawText(painter, face.adjusted(horizontalPadding, 0, -horizontalPadding, 0), font, text(), label,
                    Qt::AlignCenter);
    const double lineWidth = m_variant == Variant::Secondary ? tokens.borders.control : 1.0;
    const QColor outline = p.outline ? env.paint(*p.outline) : QColor(Qt::transparent);
    DSRoundedRectangle(DSRadiusRole::Md).strokeBorder(outline, lineWidth).draw(painter, face, tokens);
    painter.restore();

    // The ring lies inside a visible outline, on the face, where it shows.
    if (DSKit::showsFocusRing(this)) {
        // Rounded up to whole points: an outline of 1.5 insets the ring by 2. Without a visible
        // outline the ring follows the edge of the face.
        const double inset = p.outline ? std::ceil(lineWidth) : 0;
        DSKit::paintFocusRing(painter, dsClipPath(face.adjusted(inset, inset, -inset, -inset), tokens, DSRadiusRole::Md),
                              env, env.paint(p.fill));
    }
}

} // namespace ferrick::design

/*
 * Implements a labelled or bare on/off switch on top of QAbstractButton, which holds the checked
 * state and handles clicks and keys. The toggled signal moves an animation between 0 (off) and 1
 * (on) and refreshes the accessible state. Painting never looks at the checked state: it takes the
 * animation's progress and mixes the off and on looks, so any moment of a slide can be drawn by
 * the same code.
 */
#include "FerrickDesign/DSSwitch.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DesignScope.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace ferrick::design {

// The order of the tests matters: disabled overrides everything, and on looks the same for either
// shape, so the shape only affects an enabled switch that is off.
DSSwitch::Paints DSSwitch::paints(bool isOn, bool isEnabled, SwitchShape shape)
{
    using P = DSControlPaint;
    if (!isEnabled)
        return {P::Border, P::TextMuted, std::nullopt};
    if (isOn)
        return {P::AccentMark, P::KnobOn, std::nullopt};
    if (shape == SwitchShape::Box)
        return {P::Plate, P::Text, P::Text};
    return {P::Elevated, P::TextMuted, P::TextMuted};
}

double DSSwitch::knobCentreX(bool isOn)
{
    // The two positions mirror each other, with the same inset between the knob and its end of the
    // track.
    return isOn ? trackWidth - knobInset - knobDiameter / 2 : knobInset + knobDiameter / 2;
}

void DSSwitch::flip(bool &value)
{
    const bool current = value;
    value = !current;
}

DSSwitch::DSSwitch(const QString &label, bool showsLabel, QWidget *parent)
    : QAbstractButton(parent)
    , m_showsLabel(showsLabel)
    , m_animation(DSKit::progressAnimation(this, animationMs, QEasingCurve::OutQuad, [this] { update(); }))
{
    // Without this the button would never emit toggled, on which both the slide and the accessible
    // state depend.
    setCheckable(true);
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(showsLabel ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        // Only a change the user can see slides; a switch set up before it is shown starts in place.
        if (isVisible())
            DSKit::animateTo(m_animation, on ? 1.0 : 0.0);
        else
            DSKit::jumpTo(m_animation, on ? 1.0 : 0.0);
        syncAccessibility();
    });
    // Needed once by hand, because toggled has not fired yet and the initial "Off" would otherwise
    // stay unpublished.
    syncAccessibility();
}

DSSwitch::~DSSwitch() = default;

void DSSwitch::setLabelLook(const DSFontSpec &font, ThemeToken colour)
{
    m_labelFont = font;
    m_labelColour = colour;
    // The font affects the size hint, so a repaint alone would leave the old width reserved; the
    // colour needs only the repaint.
    updateGeometry();
    update();
}

void DSSwitch::syncAccessibility()
{
    // Reads the button's state, not the animation, so the new state is announced as soon as the
    // slide begins.
    setProperty("dsAccessibleChecked", isChecked());
    DSKit::setAccessibleValue(this, QAccessible::CheckBox, isChecked() ? tr("On") : tr("Off"));
}

double DSSwitch::onProgress() const
{
    return DSKit::progress(m_animation);
}

QRectF DSSwitch::graphicRect() const
{
    // With a label the track sits at the right edge and the text gets the rest; without one it is
    // centred, which matters when the widget is given more room than its hint.
    const double x = m_showsLabel ? width() - trackWidth : (width() - trackWidth) / 2;
    return {x, (height() - trackHeight) / 2, trackWidth, trackHeight};
}

QSize DSSwitch::sizeHint() const
{
    if (!m_showsLabel)
        return {int(trackWidth), int(trackHeight)};
    const QSizeF text = DSKit::textSize(DSKit::font(m_labelFont, DesignScope::environment(this)), this->text());
    return {int(std::ceil(text.width() + labelSpacing + trackWidth)),
            int(std::ceil(std::max(text.height(), trackHeight)))};
}

QSize DSSwitch::minimumSizeHint() const
{
    // The label may be squeezed down to nothing, but the spacing, the track and the full height
    // are kept.
    return m_showsLabel ? QSize(int(labelSpacing + trackWidth), sizeHint().height()) : sizeHint();
}

bool DSSwitch::hitButton(const QPoint &pos) const
{
    // The whole row, label and spacer included.
    return rect().contains(pos);
}

void DSSwitch::focusInEvent(QFocusEvent *event)
{
    DSKit::noteFocusIn(this, event);
    QAbstractButton::focusInEvent(event);
}

bool DSSwitch::event(QEvent *event)
{
    // The label font is resolved from the environment, so a change there can alter the size hint.
    if (DSKit::isEnvironmentChange(event))
        updateGeometry();
    return QAbstractButton::event(event);
}

void DSSwitch::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = DesignScope::environment(this);
    const StyleTokens &tokens = env.styleTokens();
    const SwitchShape shape = tokens.anatomy.switchShape;
    const double p = onProgress();
    // Both end looks are resolved for the current enabled state. When disabled they are identical,
    // so only the knob's position still tells on from off.
    const Paints off = paints(false, isEnabled(), shape);
    const Paints on = paints(true, isEnabled(), shape);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);

    if (m_showsLabel) {
        // In a widget narrower than track and spacing the label area stops at zero width instead
        // of going negative.
        const QRectF label(0, 0, std::max(0.0, width() - trackWidth - labelSpacing), height());
        DSKit::drawText(painter, label, DSKit::font(m_labelFont, env), text(),
                        m_labelColour ? env.themeColor(*m_labelColour) : env.paint(DSControlPaint::Text));
    }

    const QRectF g = graphicRect();
    const QColor track = DSKit::blend(env.paint(off.track), env.paint(on.track), p);
    DSRoundedRectangle(DSRadiusRole::Pill).fill(track).draw(painter, g, tokens);
    // A look without an outline counts as fully transparent, so the outline fades during the slide
    // instead of vanishing at once.
    auto outlineColor = [&env](const Paints &paints) {
        return paints.outline ? env.paint(*paints.outline) : QColor(0, 0, 0, 0);
    };
    const QColor outline = DSKit::blend(outlineColor(off), outlineColor(on), p);
    // Skips the stroke once the blend is fully transparent, as it is at rest in the on position.
    if (outline.alpha() > 0) {
        const double lineWidth = shape == SwitchShape::Box ? tokens.borders.control : 1.0;
        DSRoundedRectangle(DSRadiusRole::Pill).strokeBorder(outline, lineWidth).draw(painter, g, tokens);
    }
    const QColor knob = DSKit::blend(env.paint(off.knob), env.paint(on.knob), p);
    // Runs linearly between the two rest positions; at 0.5 the insets and radii cancel out and the
    // centre is at half the track width. The value is relative to the track, so its left edge is
    // added below.
    const double centre = knobCentreX(false) + (knobCentreX(true) - knobCentreX(false)) * p;
    const QRectF k(g.left() + centre - knobDiameter / 2, g.top() + knobInset, knobDiameter, knobDiameter);
    if (shape == SwitchShape::Box) {
        DSRoundedRectangle(DSRadiusRole::Sm).fill(knob).draw(painter, k, tokens);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(knob);
        painter.drawEllipse(k);
    }
    // The ring follows the pill outline 3 points outside the track, not the whole row, although a
    // click anywhere in the row toggles the switch.
    if (DSKit::showsFocusRing(this))
        DSKit::paintFocusRing(painter, dsClipPath(g.adjusted(-3, -3, 3, 3), tokens, DSRadiusRole::Pill), env);
}

} // namespace ferrick::design

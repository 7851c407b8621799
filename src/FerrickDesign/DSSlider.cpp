/*
 * Implements a horizontal slider as a set of pure static functions with a thin widget around them.
 * Pointer input goes through moveTo() and valueAt(), keys and accessibility steps through nudge()
 * and adjusted(); both paths end in write(), the one place that emits valueEdited. setValue() and
 * setMuted() change the state silently. Whatever changes the value, the muted flag or the enabled
 * state also calls syncFocusAndAccessibility(), so that focus policy and spoken value keep up with
 * what is drawn.
 */
#include "FerrickDesign/DSSlider.h"

#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DesignScope.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ferrick::design {

namespace {

constexpr double half = DSSlider::knobDiameter / 2;

// Snaps to a grid that starts at `lo`, not at zero, then limits the result to the range. With 0 …
// 1 and a step of 0.6, the input 1 rounds to two steps, 1.2, and is limited to 1, so a bound can
// be returned although it is off the grid. The step must be above zero, since it is a divisor;
// callers check with positive().
double snapped(double v, DSSlider::Range range, double step)
{
    v = range.lo + std::round((v - range.lo) / step) * step;
    v = std::min(std::max(range.lo, v), range.hi);
    // Removes the floating-point residue of the multiplication (0.1 × 3 gives 0.3).
    return std::round(v * 1e9) / 1e9;
}

// A missing, zero or negative step means a continuous slider.
bool positive(std::optional<double> step)
{
    return step && *step > 0;
}

} // namespace

DSSliderState DSSlider::state(bool isMuted, bool isEnabled)
{
    // Disabled wins over muted, so a slider that is both is drawn and treated as inactive.
    if (!isEnabled)
        return DSSliderState::Inactive;
    return isMuted ? DSSliderState::Muted : DSSliderState::Normal;
}

DSControlPaint DSSlider::fillPaint(DSSliderState s)
{
    return s == DSSliderState::Normal ? DSControlPaint::AccentMark : DSControlPaint::TextMuted;
}

DSControlPaint DSSlider::knobPaint(DSSliderState s)
{
    return s == DSSliderState::Inactive ? DSControlPaint::TextMuted : DSControlPaint::Text;
}

bool DSSlider::acceptsInput(DSSliderState s)
{
    return s != DSSliderState::Inactive;
}

double DSSlider::fraction(double value, Range range)
{
    const double span = range.span();
    // Written as a negated comparison so that a NaN span is caught along with zero and negative
    // ones; the test on `f` below does the same for a NaN value.
    if (!(span > 0))
        return 0;
    const double f = (value - range.lo) / span;
    if (!(f >= 0))
        return 0;
    return std::min(f, 1.0);
}

double DSSlider::valueAt(double x, double trackWidth, Range range, std::optional<double> step)
{
    // The knob's centre can travel only from half a knob inside one end to half a knob inside the
    // other. At width 114 the length is 100, so x = 57 gives (57 − 7) / 100 = 0.5, and a range of
    // 0 … 10 yields 5. A track no wider than the knob yields `lo`.
    const double length = trackWidth - 2 * half;
    double f = 0;
    if (length > 0) {
        const double t = (x - half) / length;
        f = t < 0 ? 0 : std::min(t, 1.0);
    }
    const double v = range.lo + range.span() * f;
    return positive(step) ? snapped(v, range, *step) : v;
}

double DSSlider::adjusted(double value, int direction, Range range, std::optional<double> step)
{
    const double amount = positive(step) ? *step : range.span() * keyboardStepFraction;
    double v = value + amount * direction;
    // Limits first and snaps second, so a value that was off the grid lands on it after one key:
    // 0.12 with a step of 0.1 goes to 0.22 and then to 0.2.
    v = std::min(std::max(range.lo, v), range.hi);
    return positive(step) ? snapped(v, range, *step) : v;
}

QString DSSlider::spokenValue(double fraction)
{
    return QStringLiteral("%1 percent").arg(qint64(std::round(fraction * 100)));
}

int DSSlider::direction(Qt::Key key)
{
    if (key == Qt::Key_Left)
        return -1;
    if (key == Qt::Key_Right)
        return +1;
    return 0;
}

DSSlider::DSSlider(double value, Range range, std::optional<double> step, bool isMuted, QWidget *parent)
    : QWidget(parent)
    , m_value(value)
    , m_range(range)
    , m_step(step)
    , m_muted(isMuted)
{
    setFixedHeight(int(targetHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Assistive technologies step the value through increase/decrease actions.
    setProperty("dsAccessibleAdjustable", true);
    syncFocusAndAccessibility();
}

DSSlider::~DSSlider() = default;

// Must run after the member it reports on has changed, because it reads the current state and
// value.
void DSSlider::syncFocusAndAccessibility()
{
    setFocusPolicy(acceptsInput(currentState()) ? Qt::StrongFocus : Qt::NoFocus);
    DSKit::setAccessibleValue(this, QAccessible::Slider, spokenValue(fraction(m_value, m_range)));
}

void DSSlider::setValue(double value)
{
    // No signal is sent from here, so a listener of valueEdited can pass the value straight back
    // without starting a loop.
    if (value == m_value)
        return;
    m_value = value;
    syncFocusAndAccessibility();
    update();
}

void DSSlider::setMuted(bool muted)
{
    if (muted == m_muted)
        return;
    m_muted = muted;
    syncFocusAndAccessibility();
    update();
}

// Stores, publishes and schedules the repaint before emitting, so a listener that calls value()
// already sees the new one. The signal is also sent when the value is the same as before, for
// example on a second click at the same spot.
void DSSlider::write(double value)
{
    m_value = value;
    syncFocusAndAccessibility();
    update();
    Q_EMIT valueEdited(value);
}

void DSSlider::moveTo(double x)
{
    // Checked here and not only in the event handlers, since this method is public and can be
    // called on a disabled slider.
    if (!acceptsInput(currentState()))
        return;
    write(valueAt(x, width(), m_range, m_step));
}

void DSSlider::nudge(int direction)
{
    if (!acceptsInput(currentState()) || direction == 0)
        return;
    write(adjusted(m_value, direction, m_range, m_step));
}

void DSSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        moveTo(event->position().x());
}

void DSSlider::mouseMoveEvent(QMouseEvent *event)
{
    // A move event reports no single causing button, so the held buttons are tested instead.
    if (event->buttons() & Qt::LeftButton)
        moveTo(event->position().x());
}

void DSSlider::keyPressEvent(QKeyEvent *event)
{
    const int d = direction(Qt::Key(event->key()));
    if (d == 0) {
        // Unhandled keys go to the base class, which leaves them for the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    nudge(d);
    event->accept();
}

void DSSlider::focusInEvent(QFocusEvent *event)
{
    DSKit::noteFocusIn(this, event);
    QWidget::focusInEvent(event);
}

void DSSlider::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        syncFocusAndAccessibility();
        // Changing the focus policy does not take away focus the widget already holds, so it is
        // given up explicitly.
        if (!isEnabled() && hasFocus())
            clearFocus();
    }
    QWidget::changeEvent(event);
}

void DSSlider::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = DesignScope::environment(this);
    const DSSliderState s = currentState();
    const double w = width();
    // The inverse of valueAt(): at width 114 a fraction of 0.5 puts the knob's centre at 7 + 0.5 ×
    // 100 = 57, right under the pointer that chose it. The fill ends at this centre, beneath the
    // knob, which is painted later.
    const double cx = half + fraction(m_value, m_range) * std::max(w - 2 * half, 0.0);
    const double midY = height() / 2.0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    const double r = trackHeight / 2;
    painter.setBrush(env.themeColor(ThemeToken::Hairline));
    painter.drawRoundedRect(QRectF(0, midY - r, w, trackHeight), r, r);
    painter.setBrush(env.paint(fillPaint(s)));
    painter.drawRoundedRect(QRectF(0, midY - r, cx, trackHeight), r, r);
    const QRectF knob(cx - half, midY - half, knobDiameter, knobDiameter);
    painter.setBrush(env.paint(knobPaint(s)));
    painter.drawEllipse(knob);
    if (DSKit::showsFocusRing(this)) {
        QPainterPath ring;
        ring.addEllipse(knob.adjusted(-2, -2, 2, 2));
        DSKit::paintFocusRing(painter, ring, env);
    }
}

} // namespace ferrick::design

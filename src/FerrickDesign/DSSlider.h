#pragma once

#include "FerrickDesign/DSControlPaint.h"

#include <QWidget>

#include <optional>

namespace ferrick::design {

enum class DSSliderState { Normal, Muted, Inactive };

/// The kit's continuous-value control: a 4-point `hairline` track, an
/// accent fill from the leading end to a 14-point knob, 20 points tall.
/// A click jumps to the position, a drag follows the pointer (the value
/// stays at the bounds), the arrow keys step (the step, or 5 % of the span).
/// Muted greys the fill but stays usable; disabled is inert and cannot take
/// focus. Accessible as a slider whose value reads "<n> percent".
class DSSlider final : public QWidget
{
    Q_OBJECT

public:
    static constexpr double trackHeight = 4;
    static constexpr double knobDiameter = 14;
    static constexpr double targetHeight = 20;
    static constexpr double keyboardStepFraction = 0.05;

    struct Range {
        double lo = 0;
        double hi = 1;
        double span() const { return hi - lo; }
    };

    static DSSliderState state(bool isMuted, bool isEnabled);
    static DSControlPaint fillPaint(DSSliderState state);
    static DSControlPaint knobPaint(DSSliderState state);
    static bool acceptsInput(DSSliderState state);
    /// (value − lo) / span limited to [0, 1]; 0 for an empty span or a value that is not a number.
    static double fraction(double value, Range range);
    /// The value at x from the leading edge (usable track 7 … width − 7), snapped to a positive step.
    static double valueAt(double x, double trackWidth, Range range, std::optional<double> step);
    /// One key or accessibility step in `direction` (−1, 0, +1), limited to the range and snapped.
    static double adjusted(double value, int direction, Range range, std::optional<double> step);
    /// round(fraction × 100) (halves away from zero) followed by " percent".
    static QString spokenValue(double fraction);
    /// Left −1, right +1, any other key 0.
    static int direction(Qt::Key key);

    DSSlider(double value, Range range, std::optional<double> step = std::nullopt, bool isMuted = false,
             QWidget *parent = nullptr);
    ~DSSlider() override;

    double value() const { return m_value; }
    /// Shows a value written from elsewhere (no signal); drawn clamped, stored as given.
    void setValue(double value);
    bool isMuted() const { return m_muted; }
    void setMuted(bool muted);
    DSSliderState currentState() const { return state(m_muted, isEnabled()); }
    /// Writes the value at `x` (nothing when inactive).
    void moveTo(double x);
    /// Steps the value (nothing when inactive or direction 0); also what the
    /// accessibility increase (+1) and decrease (−1) actions call.
    Q_INVOKABLE void nudge(int direction);

    QSize sizeHint() const override { return {120, int(targetHeight)}; }

Q_SIGNALS:
    /// The user changed the value (drag, click, key or accessibility step).
    void valueEdited(double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void write(double value);
    void syncFocusAndAccessibility();

    double m_value;
    Range m_range;
    std::optional<double> m_step;
    bool m_muted;
};

} // namespace ferrick::design

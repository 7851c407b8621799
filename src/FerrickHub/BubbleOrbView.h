#pragma once

#include "FerrickHub/BubbleAnchor.h"

#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

namespace ferrick::hub {

/// The bubble's resting form: a 40-point round orb with three bars, or, while
/// a glance text is set, a pill with the text beside the bars (the bars stay
/// at the end where the orb was). The bars pulse while the glance is the
/// recording one, unless reduce motion is on. Pointer presses go through the
/// bubble surface, not this view; assistive technologies meet the view as one
/// button named "Ondrel" whose value is the glance and whose Press runs
/// `onPress`. Main thread only.
class BubbleOrbView final : public QWidget
{
public:
    explicit BubbleOrbView(QWidget *parent = nullptr);

    void setHovering(bool hovering);
    void setGlance(std::optional<QString> glance);
    void setEdge(BubbleEdge edge);
    void setReduceMotion(bool reduceMotion);
    const std::optional<QString> &glance() const { return m_glance; }
    bool isPulsing() const;

    /// Run by the accessibility Press action.
    std::function<void()> onPress;

    /// Draws the bars centred on `centre` (shared with the side notch).
    static void paintBars(QPainter &painter, QPointF centre, const std::array<double, 3> &heights, QColor colour);
    /// Draws the orb, 40 points, centred on `centre`.
    static void paintOrb(QPainter &painter, QPointF centre, double radius, QColor fill, QColor ring, QColor bars);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updatePulse();

    bool m_hovering = false;
    std::optional<QString> m_glance;
    BubbleEdge m_edge = BubbleEdge::Right;
    bool m_reduceMotion = false;
    QTimer *m_pulse = nullptr;
};

} // namespace ferrick::hub

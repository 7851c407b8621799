#pragma once

#include "FerrickHub/SideNotchButtons.h"
#include "FerrickHub/SideNotchModel.h"
#include "FerrickHub/SideNotchMotion.h"

#include "FerrickCoreTypes/Signal.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace ferrick::hub {

/// The window-sized view of the side notch: the tab, the strip of module
/// cells and the panel as one outline, or, during a drag, the drop (the orb
/// in a small window, the liquid drop near the edge, or a crossfade under
/// reduce motion). It only reads the model; mouse presses reach the surface
/// through its window, a screen reader's press on the tab or on a strip cell
/// through `onPress`. Without a compositor the window's shape follows the
/// outline.
/// Main thread only.
class SideNotchView final : public QWidget
{
public:
    /// `model` must outlive the view.
    /// `usesShapes`: no compositor runs, so the window is shaped to what the
    /// view draws (the outline, the orb, the liquid drop).
    SideNotchView(SideNotchModel &model, bool usesShapes, QWidget *parent = nullptr);
    ~SideNotchView() override;

    /// A screen reader pressed the strip cell of this module, or the tab (none).
    std::function<void(std::optional<StripModule>)> onPress;

    /// The hub panel's content (the view takes ownership; null removes it).
    void setPanelContent(QWidget *content);
    QWidget *panelContent() const { return m_panelContent; }

    static constexpr double dropSigma = 5;
    /// The body colour between the notch's (blend 0) and the button's (1).
    static std::uint32_t bodyHex(double blend, std::uint32_t notch, std::uint32_t button);
    /// A rectangle of screen coordinates in the view's (y down) for a window frame.
    static QRectF toView(const core::Rect &frame, const core::Rect &window);

    /// The motion between tab, strip and panel, and the animation that steps
    /// it (its current time is the time since the last phase change; tests
    /// set it).
    const SideNotchMotion &motion() const { return m_motion; }
    QVariantAnimation *motionAnimation() const { return m_motionAnimation; }
    /// The drawn level: 0 tab, 1 strip, 2 panel, in between while moving.
    double level() const;

    /// What assistive technologies meet of the tab and the strip.
    const SideNotchButtons &buttons() const { return *m_buttons; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void modelChanged();
    void layoutPanel();
    void updateShape();
    /// The tab at rest and the strip's cells as assistive technologies meet them.
    void updateButtons();
    /// The centre of cell `index`'s ring, in the view.
    QPointF ringCentre(int index, const QRectF &strip) const;
    void motionFrame();
    double motionTime() const;
    void paintBody(QPainter &painter);
    void paintCell(QPainter &painter, int index, const StripCell &cell, const QRectF &strip, double scale);
    void paintDrag(QPainter &painter, const TearOffSession::Drop &drop);
    QPointF dropPoint(const TearOffSession::Drop &drop) const;
    QPainterPath outline() const;

    void renderLiquid();

    SideNotchModel &m_model;
    bool m_usesShapes;
    /// The liquid drop of the field window, rendered when the model changes.
    QImage m_liquid;
    QPointer<QWidget> m_panelContent;
    SideNotchMotion m_motion;
    QVariantAnimation *m_motionAnimation = nullptr;
    /// The motion's time when the animation last started.
    double m_motionTimeBase = 0;
    std::unique_ptr<SideNotchButtons> m_buttons;
    core::Subscription m_subscription;
};

} // namespace ferrick::hub

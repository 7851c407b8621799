#pragma once

#include "FerrickDesign/DesignEnvironment.h"

#include <QWidget>

namespace ferrick::design {

/// The translucent backdrop behind the hub panel and the welcome window: a
/// round-cornered (continuous, never chamfered, never scaled) rectangle filled
/// with the palette's container colour at the opacity of a regular material.
class DSGlassBackground final : public QWidget
{
    Q_OBJECT

public:
    /// The opacity that stands in for the platform's regular material.
    static constexpr double materialOpacity = 0.86;

    explicit DSGlassBackground(double cornerRadius, QWidget *parent = nullptr);
    ~DSGlassBackground() override;

    double cornerRadius() const { return m_cornerRadius; }
    static void paint(QPainter &painter, const QRectF &rect, double cornerRadius, const DesignEnvironment &environment);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_cornerRadius;
};

} // namespace ferrick::design

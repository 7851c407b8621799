#pragma once

#include "FerrickDesign/DSStyleShape.h"
#include "FerrickDesign/DSTokens.h"

#include <QBrush>
#include <QPen>

#include <optional>
#include <vector>

class QPainter;

namespace ferrick::design {

/// The rounded rectangle of the current style, as a painter helper: its
/// corner size comes from a radius role (or a design radius mapped into the
/// style) and its corner kind from the style. Build it, add a fill and
/// strokes, then draw it into a rectangle with the style's tokens.
class DSRoundedRectangle
{
public:
    enum class StrokeKind {
        Inside,  ///< wholly inside the outline (the outline is inset by half the width)
        Centred, ///< centred on the outline; butt cap, miter join, miter limit 10
        Styled,  ///< inside the outline with a full pen (dash, cap, join)
    };
    struct Stroke {
        StrokeKind kind = StrokeKind::Inside;
        QBrush brush;
        QPen pen; ///< its width is the line width
    };

    explicit DSRoundedRectangle(DSRadiusRole role = DSRadiusRole::Md);
    /// A design radius on the 6/8/12/18 scale; the role is not consulted.
    static DSRoundedRectangle scaled(double designRadius);

    /// A copy filled with `brush`; a second call replaces the first fill.
    DSRoundedRectangle fill(const QBrush &brush) const;
    DSRoundedRectangle strokeBorder(const QBrush &brush, double lineWidth) const;
    DSRoundedRectangle stroke(const QBrush &brush, double lineWidth) const;
    DSRoundedRectangle strokeBorder(const QBrush &brush, const QPen &style) const;

    /// The radius of a role in a token set (`pill` is a capsule in the first style, `md` elsewhere).
    static double radius(DSRadiusRole role, const StyleTokens &tokens);
    /// This rectangle's radius under `tokens`.
    double resolvedRadius(const StyleTokens &tokens) const;
    /// The outline this rectangle draws under `tokens`.
    DSStyleShape shape(const StyleTokens &tokens) const;

    /// Draws the fill, then each stroke in the order added. Leaves the painter's state as it found it.
    void draw(QPainter &painter, const QRectF &rect, const StyleTokens &tokens) const;

    DSRadiusRole role() const { return m_role; }
    std::optional<double> scaledRadius() const { return m_scaled; }
    const std::optional<QBrush> &fillBrush() const { return m_fill; }
    const std::vector<Stroke> &strokes() const { return m_strokes; }

private:
    DSRadiusRole m_role;
    std::optional<double> m_scaled;
    std::optional<QBrush> m_fill;
    std::vector<Stroke> m_strokes;
};

/// The outline that clips content of a role (the same as the rectangle's).
QPainterPath dsClipPath(const QRectF &rect, const StyleTokens &tokens, DSRadiusRole role);
/// The outline that clips content of a design radius.
QPainterPath dsClipPathScaled(const QRectF &rect, const StyleTokens &tokens, double designRadius);
/// Clips the painter (intersecting any clip already set) to a role's outline.
void dsClip(QPainter &painter, const QRectF &rect, const StyleTokens &tokens, DSRadiusRole role);
void dsClipScaled(QPainter &painter, const QRectF &rect, const StyleTokens &tokens, double designRadius);
/// The hit area of a role's outline: whether `point` lies inside (non-even-odd).
bool dsContentShapeContains(const QRectF &rect, const StyleTokens &tokens, DSRadiusRole role, const QPointF &point);
bool dsContentShapeScaledContains(const QRectF &rect, const StyleTokens &tokens, double designRadius,
                                  const QPointF &point);

} // namespace ferrick::design

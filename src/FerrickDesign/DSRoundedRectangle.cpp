/*
 * Describes a style-shaped rectangle with an optional fill and any number of strokes. It works as
 * a value: fill, strokeBorder and stroke return changed copies, so calls chain and the source can
 * be reused. A role or design radius becomes a real radius only when tokens are passed in, by draw
 * or shape. The free functions build on the same shape, so clipping and hit testing follow the
 * painted outline.
 */
#include "FerrickDesign/DSRoundedRectangle.h"

#include <QPainter>

#include <limits>

namespace ferrick::design {

DSRoundedRectangle::DSRoundedRectangle(DSRadiusRole role)
    : m_role(role)
{
}

DSRoundedRectangle DSRoundedRectangle::scaled(double designRadius)
{
    // The role only fills the constructor's argument; once m_scaled is set, resolvedRadius does
    // not read it.
    DSRoundedRectangle r(DSRadiusRole::Md);
    r.m_scaled = designRadius;
    return r;
}

DSRoundedRectangle DSRoundedRectangle::fill(const QBrush &brush) const
{
    DSRoundedRectangle copy = *this;
    copy.m_fill = brush;
    return copy;
}

DSRoundedRectangle DSRoundedRectangle::strokeBorder(const QBrush &brush, double lineWidth) const
{
    DSRoundedRectangle copy = *this;
    QPen pen(brush, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Strokes add up and are drawn in the order of the calls, while a second fill replaces the
    // first.
    copy.m_strokes.push_back({StrokeKind::Inside, brush, pen});
    return copy;
}

DSRoundedRectangle DSRoundedRectangle::stroke(const QBrush &brush, double lineWidth) const
{
    DSRoundedRectangle copy = *this;
    QPen pen(brush, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    copy.m_strokes.push_back({StrokeKind::Centred, brush, pen});
    return copy;
}

DSRoundedRectangle DSRoundedRectangle::strokeBorder(const QBrush &brush, const QPen &style) const
{
    DSRoundedRectangle copy = *this;
    // Width, dashes, caps and joins stay the caller's; only the brush is replaced.
    QPen pen = style;
    pen.setBrush(brush);
    copy.m_strokes.push_back({StrokeKind::Styled, brush, pen});
    return copy;
}

double DSRoundedRectangle::radius(DSRadiusRole role, const StyleTokens &tokens)
{
    switch (role) {
    case DSRadiusRole::Sm: return tokens.radii.sm;
    case DSRadiusRole::Md: return tokens.radii.md;
    case DSRadiusRole::Lg: return tokens.radii.lg;
    case DSRadiusRole::Panel: return tokens.radii.panel;
    case DSRadiusRole::Check: return tokens.radii.check;
    case DSRadiusRole::Pill:
        // The rectangle's size is not known here, so the pill is given as an unbounded radius;
        // under other styles it is as round as md.
        return tokens.key == StyleKey::Ondrel ? std::numeric_limits<double>::infinity() : tokens.radii.md;
    }
    return tokens.radii.md;
}

double DSRoundedRectangle::resolvedRadius(const StyleTokens &tokens) const
{
    // Tests whether a design radius was given, not its value, so scaled(0) does not fall back to
    // the role.
    return m_scaled ? tokens.scaledRadius(*m_scaled) : radius(m_role, tokens);
}

DSStyleShape DSRoundedRectangle::shape(const StyleTokens &tokens) const
{
    return DSStyleShape(resolvedRadius(tokens), tokens.corner);
}

void DSRoundedRectangle::draw(QPainter &painter, const QRectF &rect, const StyleTokens &tokens) const
{
    const DSStyleShape base = shape(tokens);
    // Keeps the pen, brush and antialiasing set below from reaching the caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (m_fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*m_fill);
        painter.drawPath(base.path(rect));
    }
    painter.setBrush(Qt::NoBrush);
    for (const Stroke &s : m_strokes) {
        const double width = s.pen.widthF();
        // Qt draws a pen of width 0 as a one-pixel line, so no width has to mean no stroke here.
        if (width <= 0)
            continue;
        painter.setPen(s.pen);
        // A pen paints half its width on each side of the path. A border 2 wide therefore runs on
        // a path moved in by 1, which puts its outer edge on the shape's edge; Styled strokes take
        // that branch too. A centred stroke leaves half its width outside.
        if (s.kind == StrokeKind::Centred)
            painter.drawPath(base.path(rect));
        else
            painter.drawPath(base.inset(width / 2).path(rect));
    }
    painter.restore();
}

QPainterPath dsClipPath(const QRectF &rect, const StyleTokens &tokens, DSRadiusRole role)
{
    return DSRoundedRectangle(role).shape(tokens).path(rect);
}

QPainterPath dsClipPathScaled(const QRectF &rect, const StyleTokens &tokens, double designRadius)
{
    return DSRoundedRectangle::scaled(designRadius).shape(tokens).path(rect);
}

void dsClip(QPainter &painter, const QRectF &rect, const StyleTokens &tokens, DSRadiusRole role)
{
    QPainterPath path = dsClipPath(rect, tokens, role);
    // With the default odd-even rule, places where the path overlaps itself could become holes.
    path.setFillRule(Qt::WindingFill);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Intersecting keeps a nested clip within the outer one. Nothing is saved here, so the clip
    // and the antialiasing hint stay on the painter until the caller restores it.
    painter.setClipPath(path, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void dsClipScaled(QPainter &painter, const QRectF &rect, const StyleTokens &tokens, double designRadius)
{
    QPainterPath path = dsClipPathScaled(rect, tokens, designRadius);
    path.setFillRule(Qt::WindingFill);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipPath(path, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

bool dsContentShapeContains(const QRectF &rect, const StyleTokens &tokens, DSRadiusRole role, const QPointF &point)
{
    QPainterPath path = dsClipPath(rect, tokens, role);
    path.setFillRule(Qt::WindingFill);
    // Tests the outline, not the rectangle, so a point in a cut-off corner misses. The point must
    // be in the coordinates of rect.
    return path.contains(point);
}

bool dsContentShapeScaledContains(const QRectF &rect, const StyleTokens &tokens, double designRadius,
                                  const QPointF &point)
{
    QPainterPath path = dsClipPathScaled(rect, tokens, designRadius);
    path.setFillRule(Qt::WindingFill);
    return path.contains(point);
}

} // namespace ferrick::design

/*
 * Paints a surface in two passes around content that the caller draws: paintBackground first, then
 * the content, then paintOverlay. Both passes start from one stored shape, so fill and frame share
 * an outline. Colours and tokens are read from the environment at each call, so a plate holds no
 * theme of its own.
 */
#include "FerrickDesign/DSPlate.h"

#include "FerrickDesign/DSFrameInk.h"
#include "FerrickDesign/DSHex.h"

namespace ferrick::design {

DSPlate::DSPlate(DSRoundedRectangle shape, double opacity, bool bordered)
    : m_shape(std::move(shape))
    , m_opacity(opacity)
    , m_bordered(bordered)
{
}

DSPlate DSPlate::role(DSRadiusRole role, double opacity, bool bordered)
{
    return DSPlate(DSRoundedRectangle(role), opacity, bordered);
}

DSPlate DSPlate::scaled(double cornerRadius, double opacity, bool bordered)
{
    return DSPlate(DSRoundedRectangle::scaled(cornerRadius), opacity, bordered);
}

DSRoundedRectangle DSPlate::shape() const
{
    return m_shape;
}

void DSPlate::paintBackground(QPainter &painter, const QRectF &rect, const DesignEnvironment &environment) const
{
    // fill() and strokeBorder() return painted copies, so m_shape stays without paint.
    m_shape.fill(DSHex::color(environment.theme.plate, m_opacity)).draw(painter, rect, environment.styleTokens());
}

void DSPlate::paintOverlay(QPainter &painter, const QRectF &rect, const DesignEnvironment &environment) const
{
    if (!m_bordered)
        return;
    const StyleTokens &tokens = environment.styleTokens();
    m_shape.strokeBorder(DSFrameInk::color(environment), DSFrameInk::width(tokens)).draw(painter, rect, tokens);
}

} // namespace ferrick::design

/*
 * Draws a symbol centred on a square tile, with fill, symbol and border all taken from one tint.
 * The tint is resolved at each paint, so a repaint picks up a changed environment.
 */
#include "FerrickDesign/DSIconTile.h"

#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DesignScope.h"

#include <QPainter>

#include <cmath>

namespace ferrick::design {

DSIconTile::DSIconTile(const QString &systemName, DSTint tint, double size, bool decorative, QWidget *parent)
    : QWidget(parent)
    , m_systemName(systemName)
    , m_tint(tint)
    , m_size(size)
    , m_decorative(decorative)
{
    // A fractional side is rounded up so the tile is not cut: 28.5 gives a widget of 29, in which
    // painting still covers 28.5.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    DSKit::setAccessibleValue(this, QAccessible::Graphic, QString());
    DSKit::setAccessibilityHidden(this, decorative);
    if (!decorative)
        setAccessibleName(systemName);
}

DSIconTile::~DSIconTile() = default;

QColor DSIconTile::resolvedTint() const
{
    return m_tint.resolved(DesignScope::environment(this), DSAccentRole::Mark);
}

QSize DSIconTile::sizeHint() const
{
    return {int(std::ceil(m_size)), int(std::ceil(m_size))};
}

void DSIconTile::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = DesignScope::environment(this);
    const StyleTokens &tokens = env.styleTokens();
    const QColor tint = m_tint.resolved(env, DSAccentRole::Mark);
    // Scales the tint's own opacity instead of replacing it: a tint at 0.5 fills at 0.115.
    auto faded = [&tint](double opacity) {
        QColor c = tint;
        c.setAlphaF(float(tint.alphaF() * opacity));
        return c;
    };
    QPainter painter(this);
    const QRectF r(0, 0, m_size, m_size);
    DSRoundedRectangle(DSRadiusRole::Md).fill(faded(fillOpacity)).draw(painter, r, tokens);
    // A tile of 40 gives a symbol of 16, placed from 12 to 28 on both axes.
    const double glyph = m_size * symbolScale;
    DSSymbolCatalogue::paint(painter, QRectF(r.center().x() - glyph / 2, r.center().y() - glyph / 2, glyph, glyph),
                             m_systemName, tint);
    // Drawn last, so that the border lies over the fill's edge.
    DSRoundedRectangle(DSRadiusRole::Md).strokeBorder(faded(borderOpacity), 1).draw(painter, r, tokens);
}

} // namespace ferrick::design

/*
 * Paints a small panel preview from a theme's table palette, then hands over to TileChrome for the
 * ring and the name line. The tile keeps only the theme, variant, name and selection, and looks up
 * its colours at each paint. The size hint and the painting use the same padding, spacing and name
 * height, so these must change together.
 */
#include "FerrickDesign/ThemeTile.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSHex.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSStyleShape.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickDesign/ThemeTable.h"

#include <QPainter>

#include <cmath>
#include <limits>

namespace ferrick::design {

namespace {

// Stands in for a radius where the ends should be fully round, whatever the height of the bar.
constexpr double capsule = std::numeric_limits<double>::infinity();

void fillShape(QPainter &painter, const QRectF &rect, double radius, StyleCorner corner, std::uint32_t hex)
{
    // The pen and brush stay changed afterwards, so code that strokes an outline next has to set
    // both.
    painter.setPen(Qt::NoPen);
    painter.setBrush(DSHex::color(hex));
    painter.drawPath(DSStyleShape(radius, corner).path(rect));
}

DSStyledFont nameFont(const QWidget *tile, bool selected)
{
    return DSKit::font(DSFont::text(11, selected ? DSWeight::semibold : DSWeight::regular),
                       DesignScope::environment(tile));
}

} // namespace

double TileChrome::nameHeight(const QWidget *tile)
{
    // Measured in the heavier selected font even for an unselected tile, so selecting one does not
    // change its size hint. The sample has a tall letter and one that goes below the baseline.
    return DSKit::textSize(nameFont(tile, true), QStringLiteral("Ag")).height();
}

void TileChrome::paint(QPainter &painter, const QWidget *tile, const QRectF &face, const QString &name, bool isSelected,
                       std::uint32_t ring)
{
    const DesignEnvironment env = DesignScope::environment(tile);
    if (isSelected) {
        // A face of 76 by 50 at (4, 4) grows to 84 by 58 at (0, 0), reaching the widget's left and
        // top edges.
        const QRectF ringRect = face.adjusted(-ThemeTile::facePadding, -ThemeTile::facePadding, ThemeTile::facePadding,
                                              ThemeTile::facePadding);
        painter.setPen(QPen(DSHex::color(ring), ThemeTile::ringWidth));
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so moving the path in by half the pen width, 1, keeps
        // the ring inside ringRect.
        painter.drawPath(DSStyleShape(12, StyleCorner::Round).inset(ThemeTile::ringWidth / 2).path(ringRect));
    }
    // The face ends at 54, so the name starts at 54 + 4 + 6 = 64, the height sizeHint() reserves
    // above it.
    const QRectF nameRect(0, face.bottom() + ThemeTile::facePadding + ThemeTile::nameSpacing, tile->width(),
                          nameHeight(tile));
    DSKit::drawText(painter, nameRect, nameFont(tile, isSelected), name,
                    env.themeColor(isSelected ? ThemeToken::Text : ThemeToken::Text2), Qt::AlignCenter);
}

ThemeTile::Paints ThemeTile::paints(const ThemePalette &p)
{
    // Filled by position in the order of the Paints fields; mark serves twice, for the switch
    // track and the ring.
    return {p.container, p.plate, p.text, p.text3, p.fill, p.mark, p.hairline, p.mark};
}

ThemeTile::ThemeTile(ThemeKey theme, ThemeVariant variant, const QString &name, bool isSelected, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_variant(variant)
    , m_name(name)
    , m_selected(isSelected)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ThemeTile::~ThemeTile() = default;

void ThemeTile::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void ThemeTile::setVariant(ThemeVariant variant)
{
    if (variant == m_variant)
        return;
    m_variant = variant;
    update();
}

QRectF ThemeTile::faceRect() const
{
    return {facePadding, facePadding, double(tileSize.width()), double(tileSize.height())};
}

QSize ThemeTile::sizeHint() const
{
    // The width is 76 + 8 = 84. The height is rounded up so that a fractional text height is not
    // cut off.
    return {int(tileSize.width() + 2 * facePadding),
            int(std::ceil(tileSize.height() + 2 * facePadding + nameSpacing + TileChrome::nameHeight(this)))};
}

void ThemeTile::paintEvent(QPaintEvent *)
{
    const Paints p = paints(ThemeTable::palette(m_theme, m_variant));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF face = faceRect();
    const QPointF o = face.topLeft();
    painter.save();
    // Clips the miniature to the rounded face. The restore below must come before the ring and
    // name, which lie outside it.
    painter.setClipPath(DSStyleShape(cornerRadius, StyleCorner::Round).path(face));
    fillShape(painter, face, cornerRadius, StyleCorner::Round, p.field);
    // Offsets count from the face's corner: 7 + 62 leaves 7 of 76 on the right, and 7 + 36 leaves
    // 7 of 50 below.
    fillShape(painter, QRectF(o + QPointF(7, 7), QSizeF(62, 36)), 4, StyleCorner::Round, p.plate);
    fillShape(painter, QRectF(o + QPointF(13, 14), QSizeF(28, 4)), capsule, StyleCorner::Round, p.line);
    fillShape(painter, QRectF(o + QPointF(13, 22), QSizeF(40, 3)), capsule, StyleCorner::Round, p.subline);
    fillShape(painter, QRectF(o + QPointF(13, 31), QSizeF(20, 8)), 2, StyleCorner::Round, p.button);
    fillShape(painter, QRectF(o + QPointF(43, 31), QSizeF(14, 8)), capsule, StyleCorner::Round, p.switchTrack);
    painter.setPen(QPen(DSHex::color(p.outline), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(DSStyleShape(cornerRadius, StyleCorner::Round).inset(0.5).path(face));
    painter.restore();
    TileChrome::paint(painter, this, face, m_name, m_selected, p.ring);
}

} // namespace ferrick::design

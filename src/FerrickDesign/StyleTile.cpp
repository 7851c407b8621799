/*
 * Paints a small preview of a style in a given theme. The colours come from the effective palette
 * by way of paints, the corner, font and radius from the style's tokens, and paintEvent looks them
 * up anew each time, so nothing derived is cached. The style and name are fixed at construction,
 * while setPreview swaps the theme, variant and selection and schedules a repaint.
 */
#include "FerrickDesign/StyleTile.h"

#include "FerrickDesign/AccentResolve.h"
#include "FerrickDesign/DSFontFactory.h"
#include "FerrickDesign/DSHex.h"
#include "FerrickDesign/DSStyleShape.h"
#include "FerrickDesign/StylePalette.h"
#include "FerrickDesign/StyleTable.h"
#include "FerrickDesign/ThemeTile.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ferrick::design {

StyleTile::Paints StyleTile::paints(StyleKey style, ThemeKey theme, ThemeVariant variant)
{
    const ThemePalette p = StylePalette::effective(theme, variant, style);
    const ButtonAnatomy anatomy = StyleTable::tokens(style).anatomy.button;
    Paints result{p.container, p.plate, p.text, p.fill, p.on, p.mark, anatomy == ButtonAnatomy::Plinth};
    if (anatomy == ButtonAnatomy::Inverse) {
        result.button = p.text;
        result.buttonLabel = p.plate;
    }
    return result;
}

DSFontFamily StyleTile::titleFamily(StyleKey style)
{
    return StyleTable::tokens(style).font(DSFontRole::Title).family;
}

double StyleTile::faceRadius(StyleKey style)
{
    // 8 is the breakpoint where scaledRadius returns md, so a style with md 5 gives 2.5.
    return StyleTable::tokens(style).scaledRadius(8) / 2;
}

std::uint32_t StyleTile::lipColor(std::uint32_t button)
{
    // A lightness of 0.7 becomes 0.5564; 0.1 would fall below zero and is held at 0.01.
    return AccentResolve::at(button, std::clamp(AccentResolve::oklab(button).L - 0.1436, 0.01, 0.99));
}

StyleTile::StyleTile(StyleKey style, ThemeKey theme, ThemeVariant variant, const QString &name, bool isSelected,
                     QWidget *parent)
    : QWidget(parent)
    , m_style(style)
    , m_theme(theme)
    , m_variant(variant)
    , m_name(name)
    , m_selected(isSelected)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

StyleTile::~StyleTile() = default;

void StyleTile::setPreview(ThemeKey theme, ThemeVariant variant, bool isSelected)
{
    if (theme == m_theme && variant == m_variant && isSelected == m_selected)
        return;
    m_theme = theme;
    m_variant = variant;
    m_selected = isSelected;
    update();
}

QRectF StyleTile::faceRect() const
{
    return {ThemeTile::facePadding, ThemeTile::facePadding, double(ThemeTile::tileSize.width()),
            double(ThemeTile::tileSize.height())};
}

QSize StyleTile::sizeHint() const
{
    // Must count the same padding that faceRect uses; rounding up keeps a fractional name height
    // from being cut.
    return {int(ThemeTile::tileSize.width() + 2 * ThemeTile::facePadding),
            int(std::ceil(ThemeTile::tileSize.height() + 2 * ThemeTile::facePadding + ThemeTile::nameSpacing
                          + TileChrome::nameHeight(this)))};
}

void StyleTile::paintEvent(QPaintEvent *)
{
    const Paints p = paints(m_style, m_theme, m_variant);
    const StyleTokens &tokens = StyleTable::tokens(m_style);
    const double r = faceRadius(m_style);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF face = faceRect();
    const QPointF o = face.topLeft();
    auto fill = [&painter](const QRectF &rect, double radius, StyleCorner corner, std::uint32_t hex) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(DSHex::color(hex));
        painter.drawPath(DSStyleShape(radius, corner).path(rect));
    };
    // The clip covers only the face and ends at the restore, so TileChrome::paint is free to draw
    // outside it.
    painter.save();
    painter.setClipPath(DSStyleShape(8, StyleCorner::Round).path(face));
    fill(face, 8, StyleCorner::Round, p.field);
    fill(QRectF(o + QPointF(7, 7), QSizeF(62, 36)), r, tokens.corner, p.plate);
    const StyleFontSpec title = tokens.font(DSFontRole::Title);
    // The title's upper case and tracking are not passed on, so the sample reads Aa in every
    // style; a size scale of 1.11 gives 16.65.
    QFont font = DSFontFactory::font(title.family, 15 * title.sizeScale, title.weight);
    painter.setFont(font);
    painter.setPen(DSHex::color(p.ink));
    painter.drawText(QRectF(o + QPointF(13, 11), QSizeF(30, 24)), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Aa"));
    if (p.hasLip) {
        // The lip goes first and the shorter button over it, leaving 3 units showing below. Both
        // forms end at the same height: 27 + 11 and 28 + 10 are 38.
        fill(QRectF(o + QPointF(40, 27), QSizeF(24, 11)), r, tokens.corner, lipColor(p.button));
        fill(QRectF(o + QPointF(40, 27), QSizeF(24, 8)), r, tokens.corner, p.button);
    } else {
        fill(QRectF(o + QPointF(40, 28), QSizeF(24, 10)), r, tokens.corner, p.button);
    }
    painter.setPen(QPen(DSHex::color(p.ink, 0.22), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen width, so the whole line falls inside the clip instead of losing its
    // outer half.
    painter.drawPath(DSStyleShape(8, StyleCorner::Round).inset(0.5).path(face));
    painter.restore();
    TileChrome::paint(painter, this, face, m_name, m_selected, p.ring);
}

} // namespace ferrick::design

#include "FerrickDesign/StatusItemSeal.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QPixmap>
#include <QRawFont>
#include <QTextLayout>

#include <cmath>

namespace ferrick::design::StatusItemSeal {

namespace {

constexpr qreal glyphPixelSize = 10.5;
constexpr qreal baselineFromBottom = 4.75;
constexpr qreal rimWidth = 1.0;
constexpr qreal glyphOutlineWidth = 0.75;
const QRectF squareRect(1.5, 1.5, 15, 15);
constexpr qreal cornerRadius = 2;

QFont sealFont(const QString &fontFamily)
{
    if (!fontFamily.isEmpty() && QFontDatabase::hasFamily(fontFamily))
        return QFont(fontFamily);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

QPainterPath glyphPath(const QString &fontFamily)
{
    QFont font = sealFont(fontFamily);
    font.setPixelSize(11);
    // Laying the text out lets Qt's font merging pick a font that has the glyph
    // when the first choice lacks it; the raw font of the run is that font.
    QTextLayout layout(QString(QChar(0x25C8)), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty() || runs.first().glyphIndexes().isEmpty())
        return {};
    const quint32 glyph = runs.first().glyphIndexes().first();
    if (glyph == 0) // .notdef: no installed font has "◈"
        return {};
    QRawFont rawFont = runs.first().rawFont();
    rawFont.setPixelSize(glyphPixelSize);
    QPainterPath path = rawFont.pathForGlyph(glyph);
    if (path.isEmpty())
        return {};
    const QList<QPointF> advances = rawFont.advancesForGlyphIndexes(QList<quint32>{glyph});
    const qreal advance = advances.isEmpty() ? path.boundingRect().width() : advances.first().x();
    path.setFillRule(Qt::WindingFill);
    path.translate(side / 2.0 - advance * 0.5, side - baselineFromBottom);
    return path;
}

void paint(QPainter &painter, const QString &fontFamily)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath square;
    square.addRoundedRect(squareRect, cornerRadius, cornerRadius);
    painter.fillPath(square, squareColor);
    painter.strokePath(square, QPen(rimColor, rimWidth));

    const QPainterPath glyph = glyphPath(fontFamily);
    if (!glyph.isEmpty()) {
        // Punch the glyph out, so the panel shows through it…
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillPath(glyph, Qt::black);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // …and outline it, so it still reads where the panel is as light as the square.
        painter.strokePath(glyph, QPen(rimColor, glyphOutlineWidth));
    }
    painter.restore();
}

QImage image(qreal devicePixelRatio, const QString &fontFamily)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // The small epsilon keeps 18 × (16/18) from rounding up to 17 pixels.
    const int pixels = int(std::ceil(side * ratio - 1e-6));
    QImage result(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    result.setDevicePixelRatio(ratio);
    QPainter painter(&result);
    paint(painter, fontFamily);
    painter.end();
    return result;
}

QIcon icon(const QString &fontFamily)
{
    QIcon result;
    for (const int pixels : {16, 18, 22, 24, 32, 36, 48, 64}) {
        QImage drawn = image(pixels / qreal(side), fontFamily);
        // Each entry is its own size, not a high-resolution copy of another.
        drawn.setDevicePixelRatio(1.0);
        result.addPixmap(QPixmap::fromImage(drawn));
    }
    return result;
}

} // namespace ferrick::design::StatusItemSeal

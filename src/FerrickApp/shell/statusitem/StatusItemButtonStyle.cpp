/*
 * Draws a status presentation's glyph and copies its texts into a button. The product seal comes
 * ready-made from the design library; a system symbol is painted here, once per tray size, through
 * image(). apply() replaces the button's image, description and title together, so a title from an
 * earlier presentation does not linger.
 */
#include "FerrickApp/shell/statusitem/StatusItemButtonStyle.h"

#include "FerrickApp/shell/statusitem/StatusItemButton.h"
#include "FerrickDesign/StatusItemSeal.h"

#include "FerrickDesign/DSSymbolCatalogue.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace ferrick::app::StatusItemButtonStyle {

namespace {

using stt::StatusItemPresentation;

void paintSymbol(QPainter &painter, const QString &symbolName, const QColor &color)
{
    const QRectF box(1, 1, design::StatusItemSeal::side - 2, design::StatusItemSeal::side - 2);
    if (design::DSSymbolCatalogue::paint(painter, box, symbolName, color))
        return;
    // Reached when the catalogue returns false; save and restore keep the changed pen and brush
    // from the caller.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(box.center(), 6.0, 6.0);
    painter.restore();
}

} // namespace

QImage image(const StatusItemPresentation &presentation, qreal devicePixelRatio)
{
    if (std::holds_alternative<StatusItemPresentation::ProductSeal>(presentation.glyph))
        return design::StatusItemSeal::image(devicePixelRatio);
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // The small subtraction absorbs rounding error before rounding up: with a side of 18 and a
    // ratio of 24/18, a product a hair above 24 still gives 24 pixels, not 25.
    const int pixels = int(std::ceil(design::StatusItemSeal::side * ratio - 1e-6));
    QImage result(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    result.setDevicePixelRatio(ratio);
    QPainter painter(&result);
    paintSymbol(painter, std::get<StatusItemPresentation::SystemSymbol>(presentation.glyph).symbolName,
                presentation.isTinted ? tintColor : symbolColor);
    painter.end();
    return result;
}

QIcon icon(const StatusItemPresentation &presentation)
{
    if (std::holds_alternative<StatusItemPresentation::ProductSeal>(presentation.glyph))
        return design::StatusItemSeal::icon();
    QIcon result;
    for (const int pixels : {16, 18, 22, 24, 32, 36, 48, 64}) {
        QImage drawn = image(presentation, pixels / qreal(design::StatusItemSeal::side));
        // image() marks a 36-pixel drawing as ratio 2, hence 18 units wide; back at 1.0 the icon
        // files it under its real 36 pixels.
        drawn.setDevicePixelRatio(1.0);
        result.addPixmap(QPixmap::fromImage(drawn));
    }
    return result;
}

void apply(const StatusItemPresentation &presentation, StatusItemButton &button)
{
    button.image = icon(presentation);
    button.accessibilityDescription = presentation.accessibilityDescription;
    button.title = presentation.titleText().value_or(QString());
}

} // namespace ferrick::app::StatusItemButtonStyle

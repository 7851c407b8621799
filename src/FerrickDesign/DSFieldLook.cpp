/*
 * Paints the field and surface looks by building a rounded rectangle for each call: the radius
 * role is resolved through the environment's style tokens and the colours through its theme, so a
 * change of either shows at the next paint.
 */
#include "FerrickDesign/DSFieldLook.h"

#include "FerrickDesign/DSRoundedRectangle.h"

namespace ferrick::design {

void DSFieldLook::paintField(QPainter &painter, const QRectF &rect, const DesignEnvironment &environment)
{
    DSRoundedRectangle(DSRadiusRole::Md)
        .fill(environment.themeColor(ThemeToken::Raised))
        .strokeBorder(environment.themeColor(ThemeToken::Hairline), 1)
        .draw(painter, rect, environment.styleTokens());
}

void DSFieldLook::paintSurface(QPainter &painter, const QRectF &rect, const DesignEnvironment &environment)
{
    DSRoundedRectangle(DSRadiusRole::Lg)
        .fill(environment.themeColor(ThemeToken::Surface))
        .draw(painter, rect, environment.styleTokens());
}

} // namespace ferrick::design

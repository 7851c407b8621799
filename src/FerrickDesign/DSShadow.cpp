#include "FerrickDesign/DSShadow.h"

#include "FerrickDesign/DesignScope.h"

#include <QGraphicsDropShadowEffect>
#include <QWidget>

namespace ferrick::design {

std::optional<DSShadowStyle::Resolved> DSShadow::resolved(const DSShadowStyle &style,
                                                           const DesignEnvironment &environment)
{
    if (environment.styleTokens().framesInsteadOfShadows)
        return std::nullopt;
    return style.resolved(environment.theme.variant);
}

bool DSShadow::apply(QWidget *widget, const DSShadowStyle &style)
{
    const auto shadow = resolved(style, DesignScope::environment(widget));
    auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(widget->graphicsEffect());
    if (!shadow) {
        if (effect)
            widget->setGraphicsEffect(nullptr);
        return false;
    }
    if (!effect) {
        effect = new QGraphicsDropShadowEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    // The effect's blur radius spans the whole soft edge, twice the style's radius.
    effect->setBlurRadius(shadow->radius * 2);
    effect->setOffset(0, shadow->y);
    effect->setColor(shadow->color());
    return true;
}

} // namespace ferrick::design

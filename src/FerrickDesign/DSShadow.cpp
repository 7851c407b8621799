/*
 * Turns a shadow style into a drop-shadow effect on a widget, or into no effect when the style
 * tokens ask for frames. apply() is the fixed case of applyBetween(), which resolves both ends
 * against the widget's environment and mixes them. The effect stays on the widget between calls
 * and is updated in place.
 */
#include "FerrickDesign/DSShadow.h"

#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DesignScope.h"

#include <QGraphicsDropShadowEffect>
#include <QWidget>

#include <algorithm>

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
    // With equal ends every difference is zero, so the progress passed here has no influence.
    return applyBetween(widget, style, style, 0);
}

bool DSShadow::applyBetween(QWidget *widget, const DSShadowStyle &from, const DSShadowStyle &to, double progress)
{
    const DesignEnvironment env = DesignScope::environment(widget);
    const auto a = resolved(from, env);
    const auto b = resolved(to, env);
    // Null also when the widget carries an effect of another type: that one stays when no shadow
    // is wanted, but is replaced, and thereby deleted by Qt, when one is.
    auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(widget->graphicsEffect());
    if (!a || !b) {
        if (effect)
            widget->setGraphicsEffect(nullptr);
        return false;
    }
    if (!effect) {
        effect = new QGraphicsDropShadowEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    // Limits a progress outside 0 … 1 to the two styles. Halfway from `sm` to `md` the radius is 2
    // + 22 × 0.5 = 13, a blur of 26, and the offset is 1 + 7 × 0.5 = 4.5.
    const double p = std::clamp(progress, 0.0, 1.0);
    // The effect's blur radius spans the whole soft edge, twice the style's radius.
    effect->setBlurRadius(2 * (a->radius + (b->radius - a->radius) * p));
    effect->setOffset(0, a->y + (b->y - a->y) * p);
    effect->setColor(DSKit::blend(a->color(), b->color(), p));
    return true;
}

} // namespace ferrick::design

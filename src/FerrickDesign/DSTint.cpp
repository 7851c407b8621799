/*
 * Resolves against the environment passed in, so theme tints vary between calls while fixed tints
 * do not.
 */
#include "FerrickDesign/DSTint.h"

namespace ferrick::design {

QColor DSTint::resolved(const DesignEnvironment &environment, DSAccentRole fallback) const
{
    if (themeTint)
        return environment.themeColor(*themeTint);
    if (tint)
        return *tint;
    return environment.accentColor(fallback);
}

} // namespace ferrick::design

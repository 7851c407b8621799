/*
 * Runs one callable at once and on each visibility change, or clears the handler when given none.
 */
#include "FerrickApp/shell/statusitem/MenuBarIconWiring.h"

#include "FerrickCore/MenuBarIconSettings.h"

namespace ferrick::app::MenuBarIconWiring {

void wire(core::MenuBarIconSettings &settings, std::function<void(bool visible)> apply)
{
    if (!apply) {
        settings.setOnChanged({});
        return;
    }
    // Must come before the move below, which empties `apply`.
    apply(settings.isVisible());
    settings.setOnChanged([&settings, apply = std::move(apply)] { apply(settings.isVisible()); });
}

} // namespace ferrick::app::MenuBarIconWiring

/*
 * Finds the given layout in the list and steps to the one after it.
 */
#include "FerrickKeyboard/LayoutCyclePolicy.h"

namespace ferrick::keyboard::LayoutCyclePolicy {

std::optional<platform::KeyboardLayout> next(const QString &currentID, const std::vector<platform::KeyboardLayout> &layouts)
{
    if (layouts.size() < 2)
        return std::nullopt;
    // With three layouts and the last one current, (2 + 1) % 3 gives 0, the first.
    for (size_t i = 0; i < layouts.size(); ++i)
        if (layouts[i].id == currentID)
            return layouts[(i + 1) % layouts.size()];
    return layouts.front();
}

} // namespace ferrick::keyboard::LayoutCyclePolicy

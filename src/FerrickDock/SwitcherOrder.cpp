/*
 * Sorts windows into on-screen, off-screen and hidden groups, and the last two by how recently
 * their process was active. The sort is stable, so windows that compare equal, such as those of
 * one process within a group, keep the order they came in.
 */
#include "FerrickDock/SwitcherOrder.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace ferrick::dock {

std::vector<SwitcherWindow> SwitcherOrder::arrange(std::vector<SwitcherWindow> windows,
                                                   const std::vector<std::int32_t> &activationOrder)
{
    std::unordered_map<std::int32_t, std::size_t> position;
    // try_emplace keeps the first, most recent place of a repeated process id: 7, 9, 7 gives 7
    // place 0 and 9 place 1.
    for (std::size_t i = 0; i < activationOrder.size(); ++i)
        position.try_emplace(activationOrder[i], i);
    const auto group = [](const SwitcherWindow &w) { return w.appIsHidden ? 2 : (w.isOnScreen ? 0 : 1); };
    const auto rank = [&](const SwitcherWindow &w) {
        // All on-screen windows rank equal, which leaves them front to back whatever the
        // activation order says.
        if (group(w) == 0)
            return std::numeric_limits<std::size_t>::max();
        const auto found = position.find(w.ownerPID);
        // A process missing from the activation order goes after the known ones in its group.
        return found == position.end() ? std::numeric_limits<std::size_t>::max() : found->second;
    };
    std::stable_sort(windows.begin(), windows.end(), [&](const SwitcherWindow &a, const SwitcherWindow &b) {
        const int ga = group(a);
        const int gb = group(b);
        if (ga != gb)
            return ga < gb;
        return rank(a) < rank(b);
    });
    return windows;
}

} // namespace ferrick::dock

/*
 * Picks the strip's modules in three passes: collect candidates by mode, fall back to the quick
 * actions if none is left, then cap the list and mark what is running. Order comes from the fixed
 * lists in the header, not from the caller's containers.
 */
#include "FerrickHub/StripComposer.h"

#include <algorithm>

namespace ferrick::hub::StripComposer {

namespace {
bool contains(const std::vector<StripModule> &list, StripModule module)
{
    return std::find(list.begin(), list.end(), module) != list.end();
}
} // namespace

std::vector<StripCell> cells(StripMode mode, const std::vector<StripModule> &pinned,
                             const std::set<StripModule> &running,
                             const std::function<bool(StripModule)> &isAvailable)
{
    const auto available = [&](StripModule module) { return !isAvailable || isAvailable(module); };
    std::vector<StripModule> chosen;
    if (mode == StripMode::AlwaysThese) {
        // Walking the canonical list drops duplicate pins and ignores pin order: pins of System,
        // Dictation, System give Dictation, then System.
        for (const StripModule module : canonicalOrder)
            if (contains(pinned, module) && available(module))
                chosen.push_back(module);
    } else {
        for (const StripModule module : runningOrder)
            if (running.count(module) && available(module))
                chosen.push_back(module);
    }
    // Pinned mode gets here too, when no pinned module is available.
    if (chosen.empty()) {
        for (const StripModule module : quickActions)
            if (available(module))
                chosen.push_back(module);
    }
    std::vector<StripCell> result;
    for (const StripModule module : chosen) {
        if (int(result.size()) == maximumCells)
            break;
        // A pinned Clipboard cell stays not running even if the caller lists it in running,
        // because runningOrder lacks it.
        result.push_back({module, running.count(module) != 0 && contains(runningOrder, module)});
    }
    return result;
}

QString word(StripModule module)
{
    switch (module) {
    case StripModule::Dictation:
        return QStringLiteral("Dictation");
    case StripModule::Focus:
        return QStringLiteral("Focus");
    case StripModule::Media:
        return QStringLiteral("Media");
    case StripModule::Clipboard:
        return QStringLiteral("Clipboard");
    case StripModule::System:
        return QStringLiteral("System");
    }
    return {};
}

} // namespace ferrick::hub::StripComposer

/*
 * Defines the ready-made module sets and compares them with the modules a program has or the user
 * has on. Each preset is built once, on first use, and the references handed out stay valid;
 * allCases holds copies, and offered keeps their order.
 */
#include "FerrickHub/ModulePreset.h"

#include <algorithm>

namespace ferrick::hub {

const ModulePreset &ModulePreset::everything()
{
    static const ModulePreset preset{
        QStringLiteral("Everything"),
        QStringLiteral("All nine: focus timer, notes, dictation, clipboard, media, audio, shelf, keyboard and Dock "
                       "previews with the Alt+Tab window switcher."),
        allHubModules()};
    return preset;
}

const ModulePreset &ModulePreset::writing()
{
    static const ModulePreset preset{
        QStringLiteral("Writing"),
        QStringLiteral("Notes, dictation, clipboard and keyboard layouts, with the focus timer."),
        {HubModule::Focus, HubModule::Notes, HubModule::Dictation, HubModule::Clipboard, HubModule::Keyboard}};
    return preset;
}

const std::vector<ModulePreset> &ModulePreset::allCases()
{
    static const std::vector<ModulePreset> presets{everything(), writing()};
    return presets;
}

std::vector<ModulePreset> ModulePreset::offered(const HubModuleSet &present)
{
    std::vector<ModulePreset> result;
    for (const ModulePreset &preset : allCases()) {
        // std::includes needs both ranges sorted the same way, so HubModuleSet must iterate in
        // order. Without Notes, neither preset passes.
        if (std::includes(present.begin(), present.end(), preset.modules.begin(), preset.modules.end()))
            result.push_back(preset);
    }
    return result;
}

std::optional<ModulePreset> ModulePreset::matching(const HubModuleSet &enabled, const std::vector<ModulePreset> &presets)
{
    for (const ModulePreset &preset : presets) {
        // Equality, not inclusion: the five Writing modules plus a sixth do not match Writing.
        if (preset.modules == enabled)
            return preset;
    }
    return std::nullopt;
}

} // namespace ferrick::hub

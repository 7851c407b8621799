#pragma once

#include "FerrickHub/HubModule.h"

#include <QString>

#include <optional>
#include <vector>

namespace ferrick::hub {

/// A ready-made set of modules: the ones it leaves on; every other module is
/// switched off by it.
struct ModulePreset {
    QString title;
    /// The one-sentence description on the welcome page's cards.
    QString cardBody;
    HubModuleSet modules;

    /// All nine modules.
    static const ModulePreset &everything();
    /// Focus, notes, dictation, clipboard and keyboard.
    static const ModulePreset &writing();
    /// Everything, then Writing.
    static const std::vector<ModulePreset> &allCases();

    /// The presets whose every module is present in this program, in
    /// `allCases` order (a preset naming a module that does not exist is not offered).
    static std::vector<ModulePreset> offered(const HubModuleSet &present);
    /// The first of `presets` whose modules equal `enabled` exactly.
    static std::optional<ModulePreset> matching(const HubModuleSet &enabled,
                                                const std::vector<ModulePreset> &presets = allCases());

    friend bool operator==(const ModulePreset &, const ModulePreset &) = default;
};

} // namespace ferrick::hub

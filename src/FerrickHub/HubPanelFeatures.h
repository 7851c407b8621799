#pragma once

#include "FerrickHub/HubModule.h"

namespace ferrick::hub {

/// What of the hub exists in this program, handed in by the composition root.
/// A module's tab, overview row, switch, preset and strip cell are shown only
/// when the module is listed here; a feature that is not here is absent from
/// the panel, never offered as a control that does nothing. Features add
/// themselves as they are wired into the application.
struct HubPanelFeatures {
    /// Modules whose feature objects exist and run in this program.
    HubModuleSet modules;
    /// The permissions tab and its overview row.
    bool permissions = false;
    /// The notch-or-bubble choice (both surface kinds exist).
    bool panelStyle = false;

    bool has(HubModule module) const { return modules.count(module) != 0; }

    /// Every feature of the hub.
    static HubPanelFeatures everything() { return {allHubModules(), true, true}; }

    friend bool operator==(const HubPanelFeatures &, const HubPanelFeatures &) = default;
};

} // namespace ferrick::hub

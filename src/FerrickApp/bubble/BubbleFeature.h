#pragma once

#include "FerrickHub/HubModule.h"
#include "FerrickHub/HubTab.h"
#include "FerrickHub/StripSource.h"

#include <functional>
#include <memory>

namespace ferrick::platform {
class DefaultsStore;
}
namespace ferrick::hub {
class BubbleAnchorSettings;
class BubbleFormSettings;
class BubbleStripSettings;
class BubbleSurface;
class ModuleAvailabilityStore;
} // namespace ferrick::hub

namespace ferrick::app {

/// The bubble's settings shared by every bubble surface: where it sits, its
/// form and the strip's mode and pinned modules, one of each per process.
struct BubbleFeature {
    explicit BubbleFeature(platform::DefaultsStore &defaults);
    ~BubbleFeature();

    std::shared_ptr<hub::BubbleAnchorSettings> anchor;
    std::shared_ptr<hub::BubbleFormSettings> form;
    std::shared_ptr<hub::BubbleStripSettings> strip;

    /// Gives `surface` the stored anchor, form and strip settings, and the strip
    /// source; `onModule` runs when a strip cell is chosen.
    void wire(hub::BubbleSurface &surface, hub::StripSource source, std::function<void(hub::StripModule)> onModule);

    /// The strip source of this build. Each call of `running` and `readings`
    /// takes one snapshot of the application (`snapshot`; none once the
    /// application is gone, which reads as nothing running and no readings)
    /// through the strip feed. A module is offered when this build has it and
    /// it is switched on (`System` always). `modules` lists what exists.
    static hub::StripSource stripSource(const hub::HubModuleSet &modules,
                                        std::function<hub::HubModuleSet()> switchedOff,
                                        std::function<std::optional<hub::BubbleStripFeed::Inputs>()> snapshot);
    /// The tab a tap on a strip cell opens: the module's own, the overview for the system cell.
    static hub::HubTab tabForStripCell(hub::StripModule module);
};

} // namespace ferrick::app

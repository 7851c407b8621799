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

    /// The strip source of this build: no feature of the strip's running set
    /// exists yet, so nothing runs; a module is offered when this build has it
    /// and it is switched on (`System` always). `modules` lists what exists.
    static hub::StripSource stripSource(const hub::HubModuleSet &modules,
                                        std::function<hub::HubModuleSet()> switchedOff);
    /// The tab a tap on a strip cell opens: the module's own, the overview for the system cell.
    static hub::HubTab tabForStripCell(hub::StripModule module);
};

} // namespace ferrick::app

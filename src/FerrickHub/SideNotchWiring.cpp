/*
 * Connects side notch surfaces to the shared form setting in both directions: a choice made on a
 * surface goes to the settings, and a change there goes to the surfaces.
 */
#include "FerrickHub/SideNotchHosting.h"

#include "FerrickHub/BubbleFormSettings.h"

namespace ferrick::hub::SideNotchWiring {

void wire(SideNotchHosting &surface, const std::shared_ptr<BubbleFormSettings> &form,
          std::shared_ptr<BubbleStripSettings> strip, StripSource source, std::function<void(StripModule)> onModule)
{
    // Set before onFormChange is replaced, so the new callback cannot report this initial form
    // back.
    surface.setForm(form->form());
    surface.onFormChange = [weak = std::weak_ptr<BubbleFormSettings>(form)](BubbleForm chosen) {
        if (const auto held = weak.lock())
            held->setForm(chosen);
    };
    surface.stripSettings = std::move(strip);
    surface.stripSource = std::move(source);
    surface.onStripModule = std::move(onModule);
}

void keepInSync(const std::shared_ptr<BubbleFormSettings> &form,
                std::function<std::vector<SideNotchHosting *>()> surfaces)
{
    // The settings own this callback, so a shared pointer to them here would keep them alive
    // forever. The surfaces are asked for anew at each change.
    form->onChanged = [weak = std::weak_ptr<BubbleFormSettings>(form), surfaces = std::move(surfaces)] {
        const auto held = weak.lock();
        if (!held || !surfaces)
            return;
        for (SideNotchHosting *surface : surfaces())
            surface->setForm(held->form());
    };
}

} // namespace ferrick::hub::SideNotchWiring

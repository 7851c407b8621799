#pragma once

#include "FerrickHub/BubbleForm.h"
#include "FerrickHub/StripSource.h"

#include <functional>
#include <memory>
#include <vector>

namespace ferrick::hub {

class BubbleFormSettings;
class BubbleStripSettings;

/// What a surface that can show the side notch offers the shell: its form,
/// the strip settings and source, and the handlers of form changes and cells.
class SideNotchHosting
{
public:
    virtual ~SideNotchHosting() = default;
    virtual BubbleForm form() const = 0;
    virtual void setForm(BubbleForm form) = 0;
    /// Told when the user changes the form on this surface (drag end, strip menu).
    std::function<void(BubbleForm)> onFormChange;
    std::shared_ptr<BubbleStripSettings> stripSettings;
    StripSource stripSource = StripSource::idle();
    /// A strip cell was chosen.
    std::function<void(StripModule)> onStripModule;
};

/// Binds the stored form, the strip settings and the strip source to the surfaces.
namespace SideNotchWiring {
void wire(SideNotchHosting &surface, const std::shared_ptr<BubbleFormSettings> &form,
          std::shared_ptr<BubbleStripSettings> strip, StripSource source, std::function<void(StripModule)> onModule);
/// Every stored form change goes to each surface `surfaces` lists at that moment.
void keepInSync(const std::shared_ptr<BubbleFormSettings> &form,
                std::function<std::vector<SideNotchHosting *>()> surfaces);
} // namespace SideNotchWiring

} // namespace ferrick::hub

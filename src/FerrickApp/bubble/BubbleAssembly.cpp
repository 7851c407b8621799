#include "FerrickApp/bubble/BubbleAssembly.h"

#include "FerrickApp/shell/AppServices.h"
#include "FerrickApp/bubble/BubbleFeature.h"
#include "FerrickHub/BubbleAnchorSettings.h"
#include "FerrickHub/BubbleFormSettings.h"
#include "FerrickHub/BubbleStripSettings.h"
#include "FerrickHub/BubbleSurface.h"
#include "FerrickHub/HubPanelModel.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickSettings/SettingsView.h"

namespace ferrick::app {

namespace {

std::vector<hub::BubbleSurface *> bubblesOf(const std::vector<hub::MountableHubSurface *> &surfaces)
{
    std::vector<hub::BubbleSurface *> result;
    for (hub::MountableHubSurface *surface : surfaces)
        if (auto *bubble = dynamic_cast<hub::BubbleSurface *>(surface))
            result.push_back(bubble);
    return result;
}

} // namespace

BubbleAssembly::BubbleAssembly(FeatureContext context)
    : FeatureAssembly(context)
{
}

BubbleAssembly::~BubbleAssembly() = default;

std::vector<FeatureStep> BubbleAssembly::launchSteps()
{
    return {{QStringLiteral("bubble settings"), [this] { keepBubblesInSync(); }}};
}

void BubbleAssembly::keepBubblesInSync()
{
    m_bubble = std::make_unique<BubbleFeature>(services().hub.defaults);
    // A drop on one bubble moves every bubble; a form chosen on one reaches all.
    hub::BubbleAnchorWiring::keepInSync(m_bubble->anchor, [alive = std::weak_ptr<void>(aliveToken()), this] {
        std::vector<hub::BubbleAnchorHosting *> hosts;
        if (alive.lock())
            for (hub::BubbleSurface *surface : bubblesOf(shell().surfaces()))
                hosts.push_back(surface);
        return hosts;
    });
    hub::SideNotchWiring::keepInSync(m_bubble->form, [alive = std::weak_ptr<void>(aliveToken()), this] {
        std::vector<hub::SideNotchHosting *> hosts;
        if (alive.lock())
            for (hub::BubbleSurface *surface : bubblesOf(shell().surfaces()))
                hosts.push_back(surface);
        return hosts;
    });
    // A form chosen while the hub is open (Settings ▸ General) closes the
    // panel first, so the hub then rests as the chosen form, the 40-point orb
    // or the side notch's tab, and the next press opens it again. Both wait
    // for the control that chose to return: closing the panel deletes it.
    hub::BubbleFormSettings &form = *m_bubble->form;
    form.onChanged = [alive = std::weak_ptr<void>(aliveToken()), this, reachSurfaces = std::move(form.onChanged)] {
        services().hub.mainQueue.post([alive, this, reachSurfaces] {
            if (!alive.lock())
                return;
            if (shell().panelIsOpen())
                shell().dismissHubPanel();
            if (reachSurfaces)
                reachSurfaces();
        });
    };
}

void BubbleAssembly::surfaceMade(hub::MountableHubSurface &surface)
{
    auto *bubble = dynamic_cast<hub::BubbleSurface *>(&surface);
    if (!bubble || !m_bubble)
        return;
    const hub::HubModuleSet modules = shell().hubPanelModel().features().modules;
    const std::weak_ptr<void> alive = aliveToken();
    m_bubble->wire(*bubble,
                   BubbleFeature::stripSource(
                       modules,
                       [alive, this] { return alive.lock() ? shell().moduleAvailability().off() : hub::HubModuleSet{}; },
                       // A fresh snapshot each time the strip asks.
                       [alive, this]() -> std::optional<hub::BubbleStripFeed::Inputs> {
                           if (!alive.lock())
                               return std::nullopt;
                           return shell().stripInputs();
                       }),
                   // A tapped cell opens the hub on its module's tab.
                   weakly<BubbleAssembly>([](BubbleAssembly &self, hub::StripModule module) {
                       self.shell().showTab(BubbleFeature::tabForStripCell(module));
                   }));
}

void BubbleAssembly::addSettings(settings::SettingsView &view)
{
    if (m_bubble)
        view.bubbleNotchControls = settings::BubbleNotchControls{
            m_bubble->form.get(), m_bubble->strip.get(),
            shell().activeSurfaceKind() == core::HubSurfaceID::FloatingIsland};
}

} // namespace ferrick::app

#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"

#include <memory>

namespace ferrick::app {

struct BubbleFeature;

/// The bubble's settings shared by every bubble surface (where it sits, its
/// form, its strip): built in the "bubble settings" launch step, kept in step
/// across the bubbles, given to each bubble surface as it is made, and offered
/// on the settings page.
class BubbleAssembly final : public FeatureAssembly
{
public:
    explicit BubbleAssembly(FeatureContext context);
    ~BubbleAssembly() override;

    std::vector<FeatureStep> launchSteps() override;
    void addSettings(settings::SettingsView &view) override;
    void surfaceMade(hub::MountableHubSurface &surface) override;

    /// Null before the launch step.
    BubbleFeature *feature() const { return m_bubble.get(); }

private:
    void keepBubblesInSync();

    std::unique_ptr<BubbleFeature> m_bubble;
};

} // namespace ferrick::app

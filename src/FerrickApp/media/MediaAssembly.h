#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"
#include "FerrickApp/shell/TransientGlanceLine.h"
#include "Platform/MainQueue.h"

#include <QPointer>

#include <memory>

namespace ferrick::media {
class MediaController;
class MediaReaderAssembly;
struct TrackInfo;
} // namespace ferrick::media

namespace ferrick::app {

/// Now playing in the running application: the readers and the controller
/// (launch step "media", stopped by the teardown step "media"), the glance a
/// new track shows for 3 s while the panel is closed, a fresh reading (or a new
/// start of a reader that ended) each time the panel's content is built, the
/// Media tab, the
/// panel's open state for the readers, and the strip's media cell. The
/// readers run only while the hub's Media module is on: switching it off stops
/// them, switching it on starts them again. Absent without the services' media
/// factory.
class MediaTab;
class MediaTestChannel;

class MediaAssembly final : public FeatureAssembly
{
public:
    explicit MediaAssembly(FeatureContext context);
    ~MediaAssembly() override;

    std::vector<FeatureStep> launchSteps() override;
    std::vector<FeatureStep> teardownSteps() override;
    void addTabPages(hub::HubTabPanelInputs &inputs) override;
    void addSettings(settings::SettingsView &view) override;
    void addModuleBindings(ModuleBindings &bindings) override;
    /// What plays now, its elapsed time taken at this moment.
    void addStripInputs(hub::BubbleStripFeed::Inputs &inputs) const override;
    void panelWillOpen() override;
    void panelDismissed(PanelDismissal why) override;

    /// Null before the launch step and without media.
    media::MediaController *controller() const;
    media::MediaReaderAssembly *readers() const { return m_readers.get(); }

private:
    void start();
    void stop();
    /// Whether the hub's Media module is switched on (it is until the shell says otherwise).
    bool moduleIsOn() const;
    void showGlance(const std::optional<media::TrackInfo> &track);

    std::unique_ptr<media::MediaReaderAssembly> m_readers;
    QPointer<MediaTab> m_tab;
    std::unique_ptr<MediaTestChannel> m_testChannel;
    TransientGlanceLine m_glance;
};

} // namespace ferrick::app

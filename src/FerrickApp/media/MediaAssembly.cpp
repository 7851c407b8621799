/*
 * Connects the now-playing readers to the application's shell: a launch step creates them, a
 * teardown step stops them, and in between their controller feeds the Media tab, the strip and the
 * glance line. Track changes come in through the controller's onTrackChange callback and end in
 * showGlance(). Nearly everything depends on m_readers, which stays null until start() gets one
 * from the service factory, so the hooks check it first. The page builders handed to the panel and
 * the settings view run later, so they test a weak copy of the alive token before they touch the
 * assembly.
 */
#include "FerrickApp/media/MediaAssembly.h"

#include "FerrickApp/shell/AppServices.h"
#include "FerrickCore/AccessibilityDisplayReading.h"
#include "FerrickApp/media/MediaReaderSettingsSection.h"
#include "FerrickApp/media/MediaTab.h"
#include "FerrickApp/media/MediaTestChannel.h"
#include "FerrickHub/MountableHubSurface.h"
#include "FerrickSettings/SettingsView.h"
#include "FerrickAudio/AudioDevices.h"
#include "FerrickCore/GlanceState.h"
#include "FerrickHub/BubbleStripFeed.h"
#include "FerrickHub/HubTabPanel.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickMedia/MediaController.h"
#include "FerrickMedia/MediaGlanceFormatter.h"
#include "FerrickMedia/MediaReaderAssembly.h"
#include "Platform/ApplicationDirectory.h"
#include "Platform/Logger.h"

#include <QAction>
#include <QMenu>

namespace ferrick::app {

namespace {
// The debug text in showGlance() spells this duration out as "3 s", so the two have to change
// together.
constexpr double glanceSeconds = 3;

const platform::Logger &mediaLog()
{
    // Built on the first call, so logging does not depend on the order in which static objects are
    // initialised.
    static const platform::Logger logger(QStringLiteral("app.ferrick.media"), QStringLiteral("shell"));
    return logger;
}
} // namespace

// Nothing is read or started here. The two member pointers tell the glance line which GlanceState
// fields it works on: the media line and the time it was set.
MediaAssembly::MediaAssembly(FeatureContext context)
    : FeatureAssembly(context)
    , m_glance(shell(), services().hub.mainQueue, services().now, &core::GlanceState::mediaLine,
               &core::GlanceState::mediaSetAt, glanceSeconds)
{
}

MediaAssembly::~MediaAssembly()
{
    // Runs while all members still exist, so the test channel is gone and the controller has
    // stopped before the readers are destroyed.
    stop();
}

media::MediaController *MediaAssembly::controller() const
{
    return m_readers ? &m_readers->controller() : nullptr;
}

std::vector<FeatureStep> MediaAssembly::launchSteps()
{
    return {{QStringLiteral("media"), weakly<MediaAssembly>([](MediaAssembly &self) { self.start(); })}};
}

std::vector<FeatureStep> MediaAssembly::teardownSteps()
{
    return {{QStringLiteral("media"), weakly<MediaAssembly>([](MediaAssembly &self) { self.stop(); })}};
}

void MediaAssembly::start()
{
    // m_readers doubles as the "already started" mark. stop() leaves it set, so a second run of
    // the launch step returns here instead of making new readers.
    if (m_readers || !services().makeMediaReaders)
        return;
    m_readers = services().makeMediaReaders();
    if (!m_readers)
        return;
    // Installed before the controller starts, so a track reported during start() already reaches
    // the glance.
    m_readers->controller().onTrackChange =
        weakly<MediaAssembly>([](MediaAssembly &self, const std::optional<media::TrackInfo> &track) {
            self.showGlance(track);
        });
    // With the module switched off the readers wait for it to be switched on.
    if (moduleIsOn())
        m_readers->controller().start();
    if (services().notifications) {
        MediaTestChannel::Sources sources;
        // These closures capture a bare `this` and look things up at the moment of the call, so
        // they see the tab or surface that exists then. They must not outlive the assembly; stop()
        // drops the channel that holds them.
        sources.readers = [this] { return m_readers.get(); };
        sources.tab = [this] { return m_tab.data(); };
        sources.glance = [this]() -> std::optional<QString> {
            const auto surface = shell().sharedPrimarySurface();
            return surface ? surface->compactGlanceText() : std::nullopt;
        };
        sources.open = [this] { shell().showTab(hub::HubTab::Media); };
        sources.close = [this] { shell().dismissHubPanel(); };
        sources.panelOpen = [this] { return shell().panelIsOpen(); };
        m_testChannel = MediaTestChannel::make(std::move(sources), services().testChannelsAllowed,
                                               services().hub.defaults, *services().notifications);
    }
}

void MediaAssembly::stop()
{
    // The channel goes first because its closures reach into the readers and the tab. The readers
    // are stopped but not destroyed: a Media tab that is still open holds a raw pointer to their
    // controller.
    m_testChannel.reset();
    m_glance.cancel();
    if (m_readers)
        m_readers->controller().stop();
}

bool MediaAssembly::moduleIsOn() const
{
    return shell().moduleAvailability().isEnabled(hub::HubModule::Media);
}

void MediaAssembly::addModuleBindings(ModuleBindings &bindings)
{
    // The first callback starts the controller, the second stops it. The isRunning() checks make a
    // repeated notice harmless, and a notice before launch is skipped because start() asks
    // moduleIsOn() itself.
    bindings.observers.push_back({hub::HubModule::Media, weakly<MediaAssembly>([](MediaAssembly &self) {
                                      if (self.m_readers && !self.m_readers->controller().isRunning())
                                          self.m_readers->controller().start();
                                  }),
                                  weakly<MediaAssembly>([](MediaAssembly &self) {
                                      if (self.m_readers && self.m_readers->controller().isRunning())
                                          self.m_readers->controller().stop();
                                  })});
}

// An empty track means that nothing plays any more, so the line is cleared rather than replaced.
// The log line leaves the title out.
void MediaAssembly::showGlance(const std::optional<media::TrackInfo> &track)
{
    mediaLog().debug(track ? QStringLiteral("a new track: its glance shows for 3 s") : QStringLiteral("nothing plays now"));
    if (track)
        m_glance.show(media::MediaGlanceFormatter().glance(*track));
    else
        m_glance.clear();
}

void MediaAssembly::addTabPages(hub::HubTabPanelInputs &inputs)
{
    // Each build of the panel's content, whichever tab it shows, starts a reader
    // that ended again (or asks it for a fresh reading), so the track glance and
    // call mode's "is anything playing" keep working without the Media tab; a
    // switched-off module stays stopped.
    inputs.contentWillBuild.push_back(weakly<MediaAssembly>([](MediaAssembly &self) {
        if (self.m_readers && self.moduleIsOn())
            self.m_readers->controller().reviveIfNeeded();
    }));
    // Called whenever the panel builds the Media page. The token is tested before m_readers
    // because m_readers belongs to the assembly and may be gone with it. A null result means no
    // page; otherwise the page is returned without a parent, and the caller has to adopt it.
    inputs.tabPages[hub::HubTab::Media] = [alive = std::weak_ptr<void>(aliveToken()), this]() -> QWidget * {
        if (!alive.lock() || !m_readers)
            return nullptr;
        MediaTab::Inputs tab;
        tab.controller = &m_readers->controller();
        tab.now = services().now;
        // Captures a pointer to the services' reader, not its present answer, so a changed motion
        // preference counts from the next animation on.
        tab.reducesMotion = [reader = &services().accessibilityReader] { return reader->reduceMotionEnabled(); };
        platform::ApplicationDirectory *applications = services().applications;
        tab.sourceName = [applications](const QString &identifier) {
            // Falls back to the raw identifier when there is no application directory, no
            // identifier or no display name.
            if (applications && !identifier.isEmpty())
                if (const auto names = applications->entryNames(identifier); names && names->displayName)
                    return *names->displayName;
            return identifier;
        };
        media::MediaReaderAssembly *readers = m_readers.get();
        // The raw pointer holds as long as the token does, because start() sets m_readers once and
        // nothing replaces it.
        tab.raiseSource = [alive = std::weak_ptr<void>(aliveToken()), readers] {
            if (alive.lock())
                readers->raiseSource();
        };
        // "Play through": the sound server's outputs; choosing one makes it the default.
        tab.addPlayThrough = [alive = std::weak_ptr<void>(aliveToken()), this](QMenu &menu) {
            audio::AudioController *audio = alive.lock() ? shell().audioController() : nullptr;
            if (!audio)
                return;
            // The list is read straight after the refresh, each time the menu is filled. With no
            // devices the submenu is left out altogether.
            audio->refresh();
            if (audio->devices().isEmpty())
                return;
            QMenu *outputs = menu.addMenu(QStringLiteral("Play through"));
            for (const audio::AudioDevice &device : audio->devices()) {
                QString label = audio::AudioDeviceFormatter::rowLabel(device);
                // Qt menus read a single "&" as a mnemonic mark: "Desk & Wall" has to be passed as
                // "Desk && Wall" to show one ampersand.
                QAction *entry = outputs->addAction(label.replace(QLatin1Char('&'), QStringLiteral("&&")));
                // The device is captured by value because the loop variable ends with the loop.
                // The audio controller is looked up again on the click, as it may have gone while
                // the menu was open.
                QObject::connect(entry, &QAction::triggered, outputs, [alive, this, device] {
                    if (audio::AudioController *now = alive.lock() ? shell().audioController() : nullptr)
                        now->select(device);
                });
            }
        };
        auto *page = new MediaTab(std::move(tab));
        // A QPointer, so it turns null when the panel deletes the page and the test channel's tab
        // source never returns a dangling pointer.
        m_tab = page;
        return page;
    };
}

void MediaAssembly::addSettings(settings::SettingsView &view)
{
    // Without readers no row is offered, so the launch step has to run before this. The builder
    // checks again because it runs later.
    if (!m_readers)
        return;
    // The reader choice is the Experimental page's last row.
    view.experimental.mediaReaderRows = [alive = std::weak_ptr<void>(aliveToken()), this]() -> QWidget * {
        if (!alive.lock() || !m_readers)
            return nullptr;
        // The section keeps a reference to these settings, so it must not outlive the readers.
        return new MediaReaderSettingsSection(m_readers->settings());
    };
}

void MediaAssembly::addStripInputs(hub::BubbleStripFeed::Inputs &inputs) const
{
    // With nothing playing inputs.media stays as the caller passed it.
    if (!m_readers || !m_readers->controller().current())
        return;
    const media::TrackInfo &track = *m_readers->controller().current();
    inputs.media = hub::BubbleStripFeed::Media{track.isPlaying, track.currentElapsedTime(services().now()),
                                               track.duration, track.title, track.artist};
}

// controller() is null before launch, so an early opening of the panel is simply not passed on.
void MediaAssembly::panelWillOpen()
{
    if (media::MediaController *media = controller())
        media->setPanelOpen(true);
}

// The reason is ignored: whatever closed the panel, the readers learn that it is closed.
void MediaAssembly::panelDismissed(PanelDismissal)
{
    if (media::MediaController *media = controller())
        media->setPanelOpen(false);
}

} // namespace ferrick::app

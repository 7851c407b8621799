/*
 * Builds the audio objects over one sound server, connects them to the hub's tab, glance and
 * module bindings, and takes them down in a fixed order. install() makes the server first, and
 * everything else depends on it; without one the pointers stay null and the other methods check
 * for that. List reads go through m_reads and stream work through m_executor, while server events
 * are posted to the main queue before they touch this object. Callbacks that may outlive the
 * assembly hold a weak reference to its alive token. stop() undoes the work and may run twice,
 * once as the teardown step and once from the destructor.
 */
#include "FerrickApp/audio/AudioAssembly.h"

#include "FerrickApp/shell/AppServices.h"
#include "FerrickApp/audio/AudioTab.h"
#include "FerrickApp/audio/HeadsetInputAssembly.h"
#include "FerrickHub/HubTabPanel.h"
#include "FerrickHub/MountableHubSurface.h"
#include "FerrickUpdate/UpdateActivity.h"
#include "FerrickAudio/AudioDevices.h"
#include "FerrickAudio/HeadsetInput.h"
#include "FerrickAudio/MixerController.h"
#include "FerrickAudio/MixerTestChannel.h"
#include "FerrickAudio/PerAppMixer.h"
#include "FerrickCore/GlanceState.h"
#include "Platform/Logger.h"
#include "Platform/SoundServer.h"
#include "Platform/XdgPaths.h"

#include <QDateTime>
#include <QJsonDocument>

namespace ferrick::app {

namespace {

const platform::Logger &audioLog()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.mixer"), QStringLiteral("assembly"));
    return logger;
}

constexpr double reconnectSeconds = 2.0;
/// How long a new output device stays the glance (the glance policy's audio time).
constexpr double audioGlanceSeconds = 1.5;

} // namespace

/// The reading worker, closed at teardown: closing waits for the reads
/// already asked for (each call has the server's short deadline) and drops
/// every later one, so nothing reads through objects that are being torn down.
class AudioAssembly::Reads final : public audio::LaneExecutor
{
public:
    explicit Reads(std::unique_ptr<audio::LaneExecutor> executor)
        : m_executor(std::move(executor))
    {
    }
    // After close() neither the work nor its completion is called, so a caller must not count on
    // hearing back.
    void run(std::function<bool()> work, std::function<void(bool)> completion) override
    {
        if (m_executor)
            m_executor->run(std::move(work), std::move(completion));
    }
    // The wrapper itself stays in place after this, because m_controller was given a reference to
    // it and lives on until the assembly is destroyed.
    void close() { m_executor.reset(); }

private:
    std::unique_ptr<audio::LaneExecutor> m_executor;
};

AudioAssembly::AudioAssembly(FeatureContext context)
    : FeatureAssembly(context)
    , m_glance(shell(), services().hub.mainQueue, services().now, &core::GlanceState::audioLine,
               &core::GlanceState::audioSetAt, audioGlanceSeconds)
{
}

AudioAssembly::~AudioAssembly()
{
    stop();
}

// A runtime folder of "/run/user/1000" gives "/run/user/1000/ondrel-mixer-held.json"; with no
// runtime folder the path is empty.
QString AudioAssembly::ledgerPath()
{
    const QString runtime = platform::xdg::runtimeDir();
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/ondrel-mixer-held.json");
}

// The order matters: startTestChannel returns at once unless install has already made m_mixer.
std::vector<FeatureStep> AudioAssembly::launchSteps()
{
    return {{QStringLiteral("audio"), [this] { install(); }},
            {QStringLiteral("mixer test channel"), [this] { startTestChannel(); }}};
}

std::vector<FeatureStep> AudioAssembly::teardownSteps()
{
    return {{QStringLiteral("mixer"), [this] { stop(); }}};
}

void AudioAssembly::install()
{
    AppServices &services = this->services();
    // The assignment inside the condition leaves m_server null when the factory is absent or
    // returns nothing, and no later member is made.
    if (!services.makeSoundServer || !(m_server = services.makeSoundServer()))
        return;
    platform::MainQueue &mainQueue = services.hub.mainQueue;
    m_reads = std::make_unique<Reads>(services.makeAudioReads
                                          ? services.makeAudioReads(mainQueue)
                                          : std::make_unique<audio::SerialLaneExecutor>(
                                                mainQueue, QStringLiteral("app.ferrick.mixer.read")));
    // Each object is made after the ones it is given by reference. The member order in the header
    // mirrors this, so m_controller is destroyed before m_routing and m_reads.
    m_routing = std::make_unique<audio::SoundServerRouting>(m_server);
    m_controller = std::make_unique<audio::AudioController>(*m_routing, *m_reads);
    m_executor = std::make_unique<audio::SerialLaneExecutor>(mainQueue);
    m_hal = std::make_unique<audio::CombineSinkHAL>(m_server, [] { return quint64(QDateTime::currentMSecsSinceEpoch()); });
    const QString ledger = ledgerPath();
    m_ledger = std::make_shared<audio::HeldStreamLedger>(ledger);
    // What a crashed run left held is put back first, on the lane queue,
    // before any lane of this run touches a stream.
    m_executor->run(
        [server = m_server, ledgerRef = m_ledger] {
            // The job owns shared references to the server and the ledger, so it does not reach
            // them through this object.
            const int putBack = ledgerRef->recover(*server, platform::processStartTime);
            if (putBack > 0)
                audioLog().notice(QStringLiteral("put back %1 stream(s) an earlier run left held").arg(putBack));
            return true;
        },
        nullptr);
    m_mixer = std::make_unique<audio::PerAppMixer>(audio::PerAppMixer::Inputs{
        m_server, mainQueue, *m_executor, *m_hal, m_ledger, platform::processStartTime});
    m_controller->refresh();
    m_controller->onSwitched = weakly<AudioAssembly>([](AudioAssembly &self, const audio::AudioDevice &device) {
        self.m_glance.show(audio::AudioDeviceFormatter::glanceLine(device));
    });
    installHeadsetWatcher();
    m_serverEvents = m_server->observe([alive = std::weak_ptr<void>(aliveToken()), this,
                                        queue = &mainQueue](platform::SoundServerEvent event) {
        // Other server events are ignored here; only a change of the connection matters to
        // serverEvent.
        if (event != platform::SoundServerEvent::Connected && event != platform::SoundServerEvent::Disconnected)
            return;
        const bool connected = event == platform::SoundServerEvent::Connected;
        // The token is checked when the posted job runs and not when the event arrives, since the
        // assembly may be destroyed in between.
        queue->post([alive, this, connected] {
            if (alive.lock())
                serverEvent(connected);
        });
    });
}

void AudioAssembly::installHeadsetWatcher()
{
    AppServices &services = this->services();
    m_headset = HeadsetInputAssembly::live(
        m_server, services.hub.mainQueue, *m_reads, services.userNotifications,
        weakly<AudioAssembly>([](AudioAssembly &self, const QString &text, std::function<void()> action) {
            self.shell().flashWithTapAction(text, std::move(action));
        }),
        [alive = std::weak_ptr<void>(aliveToken()), this] {
            // The token is tested first, so an expired one yields false without touching shell().
            return alive.lock() && shell().activity().modules.dictationRecording;
        });
}

// The binding looks up m_headset at each call instead of keeping the pointer, so it gets null once
// stop() has released the watcher. Nothing is bound when there is no watcher yet, so install() has
// to run first.
void AudioAssembly::addModuleBindings(ModuleBindings &bindings)
{
    if (m_headset)
        bindings.observers.push_back(HeadsetInputAssembly::observerBinding(
            [alive = std::weak_ptr<void>(aliveToken()), this] { return alive.lock() ? m_headset.get() : nullptr; }));
}

void AudioAssembly::addTabPages(hub::HubTabPanelInputs &inputs)
{
    inputs.tabPages[hub::HubTab::Audio] = [alive = std::weak_ptr<void>(aliveToken()), this]() -> QWidget * {
        if (!alive.lock())
            return nullptr;
        AudioTab::Inputs tab;
        tab.audioController = m_controller.get();
        tab.mixerController = mixerController();
        tab.onShown = weakly<AudioAssembly>([](AudioAssembly &self) { self.tabShown(); });
        tab.onHidden = weakly<AudioAssembly>([](AudioAssembly &self) {
            // Reads the member directly, because mixerController() could build a controller just
            // to stop it.
            if (self.m_mixerController)
                self.m_mixerController->stop();
        });
        auto *page = new AudioTab(std::move(tab));
        // m_tab is a QPointer and does not own the page; it turns null when the page is deleted,
        // and describeTab then reports without it.
        m_tab = page;
        return page;
    };
}

// Starts from the tab's own description, or an empty object without a tab, and adds the shell and
// headset values. A missing glance or previous input is written as an empty string, so these keys
// are present in every report.
QByteArray AudioAssembly::describeTab() const
{
    QJsonObject shown = m_tab ? m_tab->describe() : QJsonObject();
    const auto surface = shell().sharedPrimarySurface();
    const std::optional<QString> glance = surface ? surface->compactGlanceText() : std::nullopt;
    shown.insert(QStringLiteral("glance"), glance ? *glance : QString());
    shown.insert(QStringLiteral("panelOpen"), shell().panelIsOpen());
    shown.insert(QStringLiteral("headsetWatcher"), m_headset && m_headset->isRunning());
    // The input the watcher last saw in force: a case waits for it to know a change has reached the watcher.
    const bool watching = m_headset && m_headset->isRunning() && m_headset->previousInput();
    shown.insert(QStringLiteral("headsetPrevious"), watching ? m_headset->previousInput()->uid : QString());
    return QJsonDocument(shown).toJson(QJsonDocument::Compact);
}

void AudioAssembly::tabShown()
{
    // Devices and applications afresh, then the playing set is followed
    // while the tab is shown.
    refreshAll();
    // Paired with the stop() in the tab's onHidden callback.
    if (audio::MixerController *controller = mixerController())
        controller->start();
}

// Built on the first call that finds a mixer. Since stop() clears m_mixer too, a call after
// teardown returns null and does not build the controller again.
audio::MixerController *AudioAssembly::mixerController()
{
    if (!m_mixerController && m_mixer) {
        AppServices &services = this->services();
        m_enumerator = std::make_unique<audio::SoundServerAppEnumerator>(audio::SoundServerAppEnumerator::Inputs{
            m_server, services.applications, platform::processStartTime, audio::parentProcess});
        // The enumerator and observer come before the controller, which takes both by reference;
        // stop() releases them in the opposite order.
        m_observer = std::make_unique<audio::SoundServerProcessListObserver>(m_server, services.hub.mainQueue, *m_reads);
        m_mixerController = std::make_unique<audio::MixerController>(*m_enumerator, *m_mixer, *m_observer, *m_reads);
        m_mixerController->now = [this] { return mixerNow(); };
    }
    return m_mixerController.get();
}

void AudioAssembly::startTestChannel()
{
    AppServices &services = this->services();
    if (!m_mixer || !services.notifications)
        return;
    // Cannot be null here, because m_mixer was checked above and mixerController() builds a
    // controller whenever there is a mixer.
    audio::MixerController *controller = mixerController();
    m_testChannel = audio::MixerTestChannel::make(
        audio::MixerTestChannel::Inputs{*controller, *m_mixer, services.hub.mainQueue, [this] { return mixerNow(); }, 0.1,
                                        [alive = std::weak_ptr<void>(aliveToken()), this] {
                                            return alive.lock() ? describeTab() : QByteArray();
                                        },
                                        weakly<AudioAssembly>([](AudioAssembly &self) {
                                            self.shell().showTab(hub::HubTab::Audio);
                                        }),
                                        [this](double seconds) { m_clockShift += seconds; }},
        services.testChannelsAllowed, services.hub.defaults, *services.notifications);
}

// Goes through mixerController(), so opening the panel or a connection event is enough to create
// the mixer controller. Without a server both parts are skipped.
void AudioAssembly::refreshAll()
{
    if (m_controller)
        m_controller->refresh();
    if (audio::MixerController *controller = mixerController())
        controller->refresh(mixerNow());
}

// The shift adds up over calls from the test channel: 5 s and then 2.5 s put this clock 7.5 s
// ahead of services().now().
double AudioAssembly::mixerNow() const
{
    return services().now() + m_clockShift;
}

void AudioAssembly::panelWillOpen()
{
    refreshAll();
}

// Lists are refreshed on loss as well as on connection, so they do not keep showing what the
// server offered before.
void AudioAssembly::serverEvent(bool connected)
{
    refreshAll();
    if (connected) {
        // Drops a retry that is still waiting, since the connection is back.
        m_retry.reset();
        audioLog().notice(QStringLiteral("connected to the sound server"));
    } else {
        audioLog().notice(QStringLiteral("the sound server went away; trying again every %1 s").arg(reconnectSeconds));
        retryConnection();
    }
}

void AudioAssembly::retryConnection()
{
    // At most one retry waits at a time, so repeated Disconnected events do not start parallel
    // timers.
    if (!m_server || m_retry.isScheduled())
        return;
    platform::MainQueue &queue = services().hub.mainQueue;
    m_retry = platform::ScheduledTask(queue, queue.postAfter(reconnectSeconds, weakly<AudioAssembly>([](AudioAssembly &self) {
                                                  // Cleared before the read starts; otherwise the
                                                  // isScheduled check would turn away the next
                                                  // retryConnection call and the attempts would end
                                                  // after one failure.
                                                  self.m_retry = platform::ScheduledTask();
                                                  // A successful call reconnects and reports Connected.
                                                  self.m_reads->run(
                                                      [server = self.m_server] { return server->serverInfo().has_value(); },
                                                      self.weakly<AudioAssembly>([](AudioAssembly &again, bool connected) {
                                                          // The next wait starts only once this read has
                                                          // failed, so attempts are 2 s plus the length of the
                                                          // read apart. Once m_reads is closed this completion
                                                          // no longer comes and the chain ends.
                                                          if (!connected)
                                                              again.retryConnection();
                                                      }));
                                              })));
}

void AudioAssembly::stop()
{
    if (m_headset)
        m_headset->stop();
    // Gone before the read worker closes: its reads not made yet are dropped.
    m_headset.reset();
    // The retry, the glance and the server subscription go early, so that they do not start new
    // work while the rest is taken apart.
    m_retry.reset();
    m_glance.cancel();
    m_serverEvents.reset();
    if (m_testChannel) {
        // The test channel was given references to the mixer controller and the mixer, so it has
        // to go before both.
        m_testChannel->stop();
        m_testChannel.reset();
    }
    if (m_mixerController)
        m_mixerController->stop();
    // No read runs on past this point (the enumerator goes below).
    if (m_reads)
        m_reads->close();
    // Every held stream goes back before the lane queue is joined; the
    // engine's reads of the default output still waiting are dropped.
    if (m_mixer)
        m_mixer->stopAll();
    m_mixerController.reset();
    m_observer.reset();
    m_enumerator.reset();
    // The lane queue is joined while m_mixer still exists, so lane work that is still running can
    // finish against a live mixer.
    m_executor.reset();
    m_mixer.reset();
}

} // namespace ferrick::app

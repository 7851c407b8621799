#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"
#include "FerrickApp/shell/TransientGlanceLine.h"
#include "FerrickCoreTypes/Signal.h"
#include "Platform/MainQueue.h"

#include <QPointer>

#include <memory>

namespace ferrick::platform {
class SoundServer;
}
namespace ferrick::audio {
class AudioController;
class CombineSinkHAL;
class HeadsetInputWatcher;
class HeldStreamLedger;
class LaneExecutor;
class MixerController;
class MixerTestChannel;
class PerAppMixer;
class SerialLaneExecutor;
class SoundServerAppEnumerator;
class SoundServerProcessListObserver;
class SoundServerRouting;
} // namespace ferrick::audio

namespace ferrick::app {

class AudioTab;

/// The audio side of the running application: the one output-device
/// controller and mixing engine over the sound server, the mixer controller
/// (made on first use), the audio glance after a switch of the default
/// output, refreshes when the hub panel opens (the lists are read on a worker
/// of their own, never on the main thread), the mixer test channel, and
/// putting back what an earlier run left held. After the server goes away
/// the lists empty and the connection is tried again every 2 s. The Audio tab
/// (outputs and mixer rows) and the headset input watcher, which runs while
/// the Audio module is on. Absent without a sound server. Launch steps
/// "audio" and "mixer test channel"; teardown step "mixer".
class AudioAssembly final : public FeatureAssembly
{
public:
    explicit AudioAssembly(FeatureContext context);
    ~AudioAssembly() override;

    std::vector<FeatureStep> launchSteps() override;
    std::vector<FeatureStep> teardownSteps() override;
    void panelWillOpen() override;
    void addTabPages(hub::HubTabPanelInputs &inputs) override;
    void addModuleBindings(ModuleBindings &bindings) override;

    /// The output devices and the default-output switch ("Play through"); null without a sound server.
    audio::AudioController *audioController() const { return m_controller.get(); }
    /// The mixer's model, made on first use; null without a sound server.
    audio::MixerController *mixerController();
    audio::PerAppMixer *mixer() const { return m_mixer.get(); }

    /// Where the held streams are listed for the next start: the runtime folder.
    static QString ledgerPath();

private:
    void install();
    void installHeadsetWatcher();
    void tabShown();
    /// The tab as the test channel reports it, with the collapsed notch's glance.
    QByteArray describeTab() const;
    void startTestChannel();
    void stop();
    void refreshAll();
    /// The mixer's clock: the wall clock, moved ahead only by the test channel.
    double mixerNow() const;
    void serverEvent(bool connected);
    void retryConnection();

    class Reads;

    std::shared_ptr<platform::SoundServer> m_server;
    /// Where the lists are read; closed (its work finished, later work dropped) at teardown.
    std::unique_ptr<Reads> m_reads;
    std::unique_ptr<audio::SoundServerRouting> m_routing;
    std::unique_ptr<audio::AudioController> m_controller;
    std::unique_ptr<audio::SerialLaneExecutor> m_executor;
    std::unique_ptr<audio::CombineSinkHAL> m_hal;
    std::shared_ptr<audio::HeldStreamLedger> m_ledger;
    std::unique_ptr<audio::PerAppMixer> m_mixer;
    std::unique_ptr<audio::SoundServerAppEnumerator> m_enumerator;
    std::unique_ptr<audio::SoundServerProcessListObserver> m_observer;
    std::unique_ptr<audio::MixerController> m_mixerController;
    std::unique_ptr<audio::MixerTestChannel> m_testChannel;
    std::unique_ptr<audio::HeadsetInputWatcher> m_headset;
    QPointer<AudioTab> m_tab;
    core::Subscription m_serverEvents;
    platform::ScheduledTask m_retry;
    double m_clockShift = 0;
    TransientGlanceLine m_glance;
};

} // namespace ferrick::app

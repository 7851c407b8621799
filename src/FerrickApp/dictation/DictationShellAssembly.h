#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"
#include "FerrickCoreTypes/Signal.h"

#include <QMetaObject>

#include <chrono>
#include <memory>
#include <optional>

namespace ferrick::stt {
class DictationEscapeMonitor;
class DictationSettings;
class SpeechModels;
} // namespace ferrick::stt

namespace ferrick::settings {
class DictationSettingsView;
}

namespace ferrick::app {

class DictationInputDeviceList;
class DictationRuntime;
class SecureInputPoller;
class DictationDeliveryFeature;
struct DictationSettingsFeature;

/// Dictation in the running application: its preferences and shortcut (built
/// with the assembly), the dictation objects (`DictationRuntime`: reader,
/// controller, shortcut and triggers, file transcription, history), the
/// delivery of the text (pasting, restore, media pause, sounds), the Escape
/// monitor, the speech models, the Dictation tab and settings section, the
/// status menu's dictation items, and what the Dictation module switches.
/// Launch steps: "dictation", "dictation shortcut", "recording recovery",
/// "speech models"; teardown steps: "dictation delivery", "dictation",
/// "engine programs".
class DictationShellAssembly final : public FeatureAssembly
{
public:
    explicit DictationShellAssembly(FeatureContext context);
    ~DictationShellAssembly() override;

    std::vector<FeatureStep> launchSteps() override;
    std::vector<FeatureStep> teardownSteps() override;
    void addTabPages(hub::HubTabPanelInputs &inputs) override;
    void addSettings(settings::SettingsView &view) override;
    void addStatusMenuActions(StatusMenuBuilder::Actions &actions) override;
    void statusMenuBuilt(StatusMenuBuilder &menu) override;
    void addModuleBindings(ModuleBindings &bindings) override;
    void addActivity(update::UpdateActivity &activity) const override;
    /// The speech controller's status (idle while there is none).
    void addStripInputs(hub::BubbleStripFeed::Inputs &inputs) const override;
    void releaseBeforeSurfaces() override;

    /// The dictation objects; null before the "dictation" step.
    DictationRuntime *dictation() const { return m_dictation.get(); }
    /// The speech models (the downloader); null when the data folder could not be had.
    stt::SpeechModels *speechModels() const { return m_speechModels.get(); }
    /// The dictation preferences and shortcut; the "dictation" step fills its `controls`.
    DictationSettingsFeature &dictationSettings() const { return *m_settings; }
    /// Builds the delivery of dictated text over the clipboard chain and shows
    /// Copy Last Dictation in the status menu. `settings` must outlive the
    /// teardown. Once per run: a second call returns the first.
    DictationDeliveryFeature &installDelivery(const stt::DictationSettings &settings);
    /// A dictation records, or Escape cancelled one within the last second: an
    /// Escape that reaches a window now belongs to dictation (the Escape
    /// monitor and the window's own key event race).
    bool ownsEscape() const override;
    /// Null until installDelivery().
    DictationDeliveryFeature *delivery() const { return m_delivery.get(); }

private:
    // Launch steps.
    void start();
    void installShortcut();
    /// Starts the look for Secure Input that flashes its notice once per episode.
    void startSecureInputPolling();
    void installRecordingRecovery();
    void openSpeechModels();
    // Teardown steps.
    void stop();
    void stopEnginePrograms();

    /// Escape was pressed, in Ondrel or elsewhere: cancels a running recording.
    void escapePressed();
    /// Gives the dictation pages the history store, the Accessibility grant and the microphones.
    void linkPage();
    /// The dictation page, headed "Dictation" when `showsSectionLabel`; null without the speech models.
    settings::DictationSettingsView *makePage(bool showsSectionLabel);
    void recordShortcut();
    bool moduleOn() const;
    void refreshMenuItem();
    void transcribeFileMenuClicked();
    void copyLastDictationClicked();

    /// Built with the assembly; outlives everything below that refers to it.
    std::unique_ptr<DictationSettingsFeature> m_settings;
    std::unique_ptr<stt::SpeechModels> m_speechModels;
    /// The microphones the dictation page offers; null without a sound server.
    std::unique_ptr<DictationInputDeviceList> m_inputDevices;
    std::unique_ptr<DictationDeliveryFeature> m_delivery;
    std::unique_ptr<DictationRuntime> m_dictation;
    std::unique_ptr<stt::DictationEscapeMonitor> m_escape;
    /// Swallows, in Ondrel's own windows, the Escape that is the recording's.
    core::Subscription m_ownWindowsEscape;
    std::unique_ptr<SecureInputPoller> m_secureInput;
    QMetaObject::Connection m_menuOpens;
    /// The Dictation module is on: its status-menu items show.
    bool m_menuItemsAllowed = true;
    /// When Escape last cancelled a recording.
    std::optional<std::chrono::steady_clock::time_point> m_escapeCancelledAt;
    // Ends before the dictation whose file recogniser it follows.
    core::Subscription m_fileTranscriptionWorking;
};

} // namespace ferrick::app

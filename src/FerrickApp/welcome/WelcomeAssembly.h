#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"
#include "FerrickApp/permissions/PermissionHostWindow.h"
#include "FerrickCoreTypes/Signal.h"
#include "FerrickWelcome/WelcomeCopy.h"
#include "FerrickWelcome/WelcomeModelSetup.h"
#include "FerrickWelcome/WelcomeProbeModel.h"
#include "FerrickWelcome/WelcomeShortcutSetup.h"

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
class SerialQueue;
}

namespace ferrick::welcome {
class WelcomeSetupHolder;
class WelcomeSetupModel;
enum class WelcomeSetupRow;
} // namespace ferrick::welcome

namespace ferrick::app {

class ClipboardAssembly;
class DictationShellAssembly;
class NotesAssembly;
class SwitcherAssembly;

/// The first-run welcome's side of the running application: the one setup
/// holder and probe model of the process, the speech-model and dictation
/// shortcut inputs, the try-it sensors read from the other features (each
/// nothing when its feature is absent), the printed shortcuts, the Dock
/// previews providers and the hold on the Dock cache warmer while the welcome
/// shows a step other than the switcher's and the Dock's. Its launch step
/// "welcome window" gives all of it to the permission host window; no welcome
/// shows before it. Main thread only.
class WelcomeAssembly final : public FeatureAssembly
{
public:
    /// The features the welcome reads; any may be null.
    struct Features {
        DictationShellAssembly *dictation = nullptr;
        ClipboardAssembly *clipboard = nullptr;
        NotesAssembly *notes = nullptr;
        SwitcherAssembly *switcher = nullptr;
        /// Marks the welcome to resume at setup, reopens Ondrel and quits.
        std::function<void()> relaunchForGrant;
    };

    explicit WelcomeAssembly(FeatureContext context);
    ~WelcomeAssembly() override;

    /// Called by the delegate after adopting every assembly.
    void setFeatures(Features features) { m_features = std::move(features); }

    std::vector<FeatureStep> launchSteps() override;
    std::vector<FeatureStep> teardownSteps() override;
    void releaseBeforeSurfaces() override;

    /// Null before the launch step or without permissions.
    const std::shared_ptr<welcome::WelcomeSetupHolder> &setupHolder() const { return m_holder; }
    const std::shared_ptr<welcome::WelcomeProbeModel> &probes() const { return m_probes; }
    const std::optional<welcome::WelcomeModelSetup> &modelSetup() const { return m_modelSetup; }
    const std::optional<welcome::WelcomeShortcutSetup> &shortcutSetup() const { return m_shortcutSetup; }

    /// The try-it sensors over the running features.
    welcome::WelcomeProbeModel::Sensors sensors();
    /// The four shortcuts in print, as they are set now.
    welcome::WelcomeShortcutLabels shortcutLabels() const;
    /// The window switcher's fixed chord in print.
    static QString fixedSwitcherLabel();
    /// A Dock previews choice was stored; true without Dock previews.
    bool dockPreferenceIsStored() const;
    void turnDockPreviewsOn();
    /// A dictation records now, or Escape has just cancelled one: the welcome leaves Escape alone.
    bool dictationTakesEscape() const;
    /// Puts plain text on the clipboard as any program would, so the history records it.
    void copyPlainText(const QString &text);
    /// Holds the Dock cache warmer while the welcome shows and its step is not 8 or 9.
    void syncWarmHold();
    bool holdsWarmer() const { return m_holdingWarmer; }

private:
    void start();
    void stop();
    /// What the permission host window needs to show the welcome.
    PermissionHostWindow::Welcome hostInputs();
    std::shared_ptr<welcome::WelcomeSetupModel> makeSetupModel(std::vector<welcome::WelcomeSetupRow> rows);
    bool isModelInstalled(const stt::TranscriptionModelID &id) const;
    bool welcomeOnScreen() const;
    void setWarmHold(bool hold);

    Features m_features;
    std::shared_ptr<welcome::WelcomeSetupHolder> m_holder;
    std::shared_ptr<welcome::WelcomeProbeModel> m_probes;
    std::optional<welcome::WelcomeModelSetup> m_modelSetup;
    std::optional<welcome::WelcomeShortcutSetup> m_shortcutSetup;
    core::Subscription m_permissionsChanged;
    core::Subscription m_modelChanged;
    core::Subscription m_holderChanged;
    bool m_holdingWarmer = false;
    /// Where the setup rows' looks run (grants, devices, installed models):
    /// they read files the main thread must not wait on. Joined when the
    /// assembly goes, before the permissions and dictation it reads.
    std::shared_ptr<platform::SerialQueue> m_looks;
};

} // namespace ferrick::app

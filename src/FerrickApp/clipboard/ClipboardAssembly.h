#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"

#include "FerrickCoreTypes/Signal.h"

#include <QString>

#include <memory>

namespace ferrick::clipboard {
class ClipboardHistoryStore;
}

namespace ferrick::app {

class ClipboardCaptureChain;
class ClipboardPanelFeature;
struct ClipboardFeature;

/// The clipboard in the running application: the history (database, store,
/// retention, the hub's rows), the capture chain, the Clipboard tab with its
/// paste-back and shortcut, and the periodic retention sweep. Each part stays
/// absent when it could not start (no database, no pasteboard). Its launch
/// steps are "clipboard chain", "clipboard panel", "clipboard shortcut" and
/// "retention sweeper"; its teardown steps "retention sweeper", "clipboard
/// panel" and "clipboard capture".
class ClipboardAssembly final : public FeatureAssembly
{
public:
    explicit ClipboardAssembly(FeatureContext context);
    ~ClipboardAssembly() override;

    std::vector<FeatureStep> launchSteps() override;
    std::vector<FeatureStep> teardownSteps() override;
    void addTabPages(hub::HubTabPanelInputs &inputs) override;
    void addSettings(settings::SettingsView &view) override;
    void addModuleBindings(ModuleBindings &bindings) override;
    void primarySurfaceChanged() override;
    void surfaceClicked() override;
    void panelWillOpen() override;
    void panelDismissed(PanelDismissal why) override;
    void releaseBeforeSurfaces() override;

    /// Whether the history's database opened.
    bool hasHistory() const { return m_clipboard != nullptr; }
    /// The capture side; null without a history or a pasteboard.
    ClipboardCaptureChain *capture() const;
    /// The history store; null without a history.
    clipboard::ClipboardHistoryStore *historyStore() const;
    /// The Clipboard tab's side; null without a history.
    ClipboardPanelFeature *panel() const { return m_panel.get(); }
    /// The clipboard shortcut was pressed: the panel opens on the Clipboard tab.
    void shortcutTriggered();

private:
    // Launch steps.
    void openChain();
    void openPanel();
    void installShortcut();
    void startRetentionSweeper();
    // Teardown steps.
    void stopRetentionSweeper();
    void stopPanel();
    void stopCapture();

    void didCapture();
    /// Brings the hub's clipboard rows up to date once the panel's store
    /// worker has read them; a failure is logged as `occasion` failed.
    void syncHub(const QString &occasion);
    void clearHistory();
    void recordShortcut();
    void shortcutRebound();
    void runRetentionSweep();
    void scheduleRetentionTick();

    std::unique_ptr<ClipboardFeature> m_clipboard;
    /// After m_clipboard: destroyed before the store it reads.
    std::unique_ptr<ClipboardPanelFeature> m_panel;
    /// Other programs' windows named active, for where closing the hub hands
    /// the keyboard back; after m_panel: ends before the panel goes.
    core::Subscription m_activations;
    /// A sync was asked before the panel (whose worker reads for it) existed.
    QString m_missedHubSync;
};

} // namespace ferrick::app

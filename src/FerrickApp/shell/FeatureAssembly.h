#pragma once

#include "FerrickApp/shell/statusitem/StatusMenuBuilder.h"
#include "FerrickApp/shell/statusitem/StatusMenuPlace.h"
#include "FerrickCore/HubSurfaceID.h"
#include "FerrickHub/BubbleStripFeed.h"
#include "FerrickHub/HubTab.h"
#include "FerrickHub/ModuleRuntime.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ferrick::core {
struct GlanceState;
class HotkeyRouter;
class ShortcutCatalog;
} // namespace ferrick::core
namespace ferrick::design {
class AccentStore;
}
namespace ferrick::notes {
class NotesStore;
}
namespace ferrick::media {
class MediaController;
}
namespace ferrick::platform {
class Logger;
}
namespace ferrick::textcheck {
class TextCheckSession;
}
namespace ferrick::hub {
struct HubTabPanelInputs;
class HubPanelModel;
class ModuleAvailabilityStore;
class MountableHubSurface;
} // namespace ferrick::hub
namespace ferrick::audio {
class AudioController;
}
namespace ferrick::settings {
struct SettingsView;
}
namespace ferrick::update {
class GentleUpdateReminder;
struct UpdateActivity;
} // namespace ferrick::update

namespace ferrick::app {

/// Why the open panel closed.
enum class PanelDismissal {
    /// From within Ondrel: Escape, the shortcut or a click on the surface
    /// again, a choice made in the panel, its display leaving.
    FromOndrel,
    /// The person turned to another program: a click outside the panel,
    /// another program becoming active, the panel losing the keyboard.
    TurnedElsewhere,
};

struct AppServices;
class ClipboardCaptureChain;
class FileTranscriptionCoordinator;
class LiveBindingsStore;
class PermissionFeature;
struct SettingsFeature;

/// The log of launching and teardown ("app.launch").
const platform::Logger &launchLog();

/// One named step of launching or teardown.
struct FeatureStep {
    QString name;
    std::function<void()> run;
};

/// `offered` in the order `order` names them. A step the order does not name
/// is logged and runs after the named ones, so nothing offered is lost; a name
/// nothing offers is skipped; a name offered twice keeps both, in offer order.
std::vector<FeatureStep> orderedSteps(std::vector<FeatureStep> offered, const QStringList &order);

/// What the module runtime switches with each module, gathered from the assemblies.
struct ModuleBindings {
    std::vector<hub::ModuleRuntime::HotkeyBinding> hotkeys;
    std::vector<hub::ModuleRuntime::ObserverBinding> observers;
    std::vector<hub::ModuleRuntime::AllowanceBinding> allowances;
    /// Stops a running dictation and file transcription when dictation is switched off.
    std::function<void()> cancelDictation;
};

/// What every feature shares, kept by the application delegate: the hub
/// surfaces and their glance, the hub panel, the global shortcuts, the status
/// menu, the permissions and the settings page's services. An assembly reaches
/// other features only through this; every pointer answer is null while the
/// thing does not exist (before its launch step, after teardown, or when it
/// could not start). Main thread only.
class FeatureShell
{
public:
    virtual ~FeatureShell() = default;

    // Glance and surfaces.
    virtual core::GlanceState &glanceState() = 0;
    /// Shows the glance the state, the flash and the switched-off modules call for.
    virtual void applyGlance() = 0;
    virtual void flashWithText(const QString &text, double durationSeconds) = 0;
    /// Flashes `text` for five seconds as a glance whose tap runs `action`.
    virtual void flashWithTapAction(const QString &text, std::function<void()> action) = 0;
    virtual void applyStatusItemPresentation(bool isRecording) = 0;
    /// The primary surface, sharing ownership with its hover scheduler; null without one.
    virtual std::shared_ptr<hub::MountableHubSurface> sharedPrimarySurface() = 0;
    /// Replaces the text of the anchor content the primary surface shows (a failure to start).
    virtual void showOnAnchor(const QString &text) = 0;
    /// Every mounted hub surface: the peers, then the primary one.
    virtual std::vector<hub::MountableHubSurface *> surfaces() const = 0;
    /// The kind of the primary surface, fixed for the process.
    virtual core::HubSurfaceID activeSurfaceKind() const = 0;

    // The hub panel.
    virtual hub::HubPanelModel &hubPanelModel() = 0;
    virtual hub::ModuleAvailabilityStore &moduleAvailability() = 0;
    virtual bool panelIsOpen() const = 0;
    virtual void presentHubPanel() = 0;
    virtual void dismissHubPanel() = 0;
    /// Closes the open panel, else opens it on the tab chosen for a toggle (as a click on the surface does).
    virtual void toggleHubPanel() = 0;
    /// Selects `tab` and opens the panel.
    virtual void showTab(hub::HubTab tab) = 0;

    // Shortcuts and settings.
    /// Null once teardown released the global shortcuts.
    virtual core::HotkeyRouter *hotkeyRouter() = 0;
    virtual core::ShortcutCatalog &shortcutCatalog() = 0;
    virtual LiveBindingsStore &liveBindings() = 0;
    /// The settings page's services (shortcut recorders, arrival checks); null before its step.
    virtual SettingsFeature *settingsFeature() const = 0;
    virtual design::AccentStore &accentStore() = 0;

    // Shared services of the running application.
    virtual StatusMenuBuilder *statusMenu() const = 0;
    /// Where a person finds the status menu now (the tray, or the hub's surface without one).
    virtual StatusMenuPlace statusMenuPlace() const { return StatusMenuPlace::Tray; }
    virtual PermissionFeature *permissions() const = 0;
    /// The clipboard's capture side, which dictation delivery writes through.
    virtual ClipboardCaptureChain *clipboardCapture() const = 0;
    /// The output devices and the default-output switch; null without a sound server.
    virtual audio::AudioController *audioController() const = 0;
    /// Dictation's file transcription, which the shelf's transcripts use; null without one.
    virtual FileTranscriptionCoordinator *fileTranscription() const { return nullptr; }
    /// A speech engine can run (the speech programs are in place); false without dictation.
    virtual bool speechEngineAvailable() const { return false; }
    /// The notes store, where transcribed text goes; null without notes.db.
    virtual notes::NotesStore *notesStore() const = 0;
    /// What plays now (call mode pauses it); null without now playing.
    virtual media::MediaController *mediaController() const { return nullptr; }
    /// A dictation that paused media ended and the media does not play: false
    /// when a call is in progress (call mode then resumes it after the call).
    virtual bool dictationMayResume() { return true; }
    /// The text-check session of the notes editor, built on first use; null without text checking.
    virtual textcheck::TextCheckSession *textCheckSession() { return nullptr; }
    virtual update::GentleUpdateReminder &updateReminder() = 0;
    /// What running work a relaunch or a module switch-off would stop, from every assembly.
    virtual update::UpdateActivity activity() const = 0;
    /// What the bubble's strip reads now, from every assembly: the dictation
    /// status (idle without dictation), the focus timer and the track, taken
    /// at this moment.
    virtual hub::BubbleStripFeed::Inputs stripInputs() const = 0;
    /// Starts the relaunch and quits; when it cannot start, logs `failureMessage`
    /// with the cause, keeps Ondrel running and returns false.
    virtual bool relaunchAndQuit(const QString &failureMessage) = 0;
    virtual void quit() = 0;

protected:
    FeatureShell() = default;
    FeatureShell(const FeatureShell &) = delete;
    FeatureShell &operator=(const FeatureShell &) = delete;
};

/// The usage figure a feature puts in the status item, with its spoken label.
struct StatusItemLimits {
    QString text;
    QString spokenLabel;
};

/// What the delegate hands each assembly when it builds it.
struct FeatureContext {
    AppServices &services;
    FeatureShell &shell;
};

/// One feature's side of the running application: it owns the feature's
/// objects and offers its named launch and teardown steps (the delegate places
/// them in its one ordered list), its settings sections, tab page, status-menu
/// items, module bindings and running activity. Built by the delegate's
/// constructor, which starts nothing; everything starts in the steps. Every
/// closure an assembly hands out holds it weakly (`weakly`). Main thread only.
class FeatureAssembly
{
public:
    virtual ~FeatureAssembly();
    FeatureAssembly(const FeatureAssembly &) = delete;
    FeatureAssembly &operator=(const FeatureAssembly &) = delete;

    virtual std::vector<FeatureStep> launchSteps() { return {}; }
    virtual std::vector<FeatureStep> teardownSteps() { return {}; }

    /// Adds the feature's tab page (and any other panel page) to the hub panel.
    virtual void addTabPages(hub::HubTabPanelInputs &) {}
    /// Adds the feature's sections and shortcut recorders to the settings page being drawn.
    virtual void addSettings(settings::SettingsView &) {}
    /// Connects the feature's status-menu items, before the menu exists.
    virtual void addStatusMenuActions(StatusMenuBuilder::Actions &) {}
    /// The status menu was just built (before its first rebuild).
    virtual void statusMenuBuilt(StatusMenuBuilder &) {}
    /// Adds what the module runtime switches with the feature's module.
    virtual void addModuleBindings(ModuleBindings &) {}
    /// Adds what of the feature is running now.
    virtual void addActivity(update::UpdateActivity &) const {}
    /// Adds the feature's part of the bubble strip's snapshot, as it is now.
    virtual void addStripInputs(hub::BubbleStripFeed::Inputs &) const {}
    /// The usage figure for the status item, when the feature has one now.
    virtual std::optional<StatusItemLimits> statusItemLimits() const { return std::nullopt; }
    /// The meeting the status item describes, when the feature has one now.
    virtual std::optional<QString> statusItemMeeting() const { return std::nullopt; }
    /// Adds the names of the feature's optional parts that are on, for the feedback report.
    virtual void addFeedbackFeatures(QStringList &) const {}
    /// A hub surface was just made (before it is shown).
    virtual void surfaceMade(hub::MountableHubSurface &) {}
    /// Another surface became the primary one, or the primary one was dropped
    /// (its display left or is no longer chosen).
    virtual void primarySurfaceChanged() {}
    /// A click on the surface (or Show Ondrel) is about to open or close the panel.
    virtual void surfaceClicked() {}
    /// The panel is about to open by a toggle (a click, the knock): a feature may choose its tab.
    virtual void panelWillToggleOpen() {}
    /// The closed panel is about to open (before it takes the keyboard).
    virtual void panelWillOpen() {}
    /// The open panel was just dismissed.
    virtual void panelDismissed(PanelDismissal) {}
    /// An Escape pressed in Ondrel's own windows is the feature's (it cancels,
    /// or just cancelled, something running) and goes no further.
    virtual bool ownsEscape() const { return false; }
    /// The delegate is being destroyed: drop what refers to the surfaces or to
    /// another feature's objects, before the surfaces go.
    virtual void releaseBeforeSurfaces() {}

protected:
    explicit FeatureAssembly(FeatureContext context);

    /// A closure that runs `f(self, args…)` while this assembly exists and does nothing after.
    template<typename Self, typename F>
    auto weakly(F f)
    {
        return [alive = std::weak_ptr<void>(m_alive), self = static_cast<Self *>(this), f](auto &&...args) {
            if (alive.lock())
                f(*self, std::forward<decltype(args)>(args)...);
        };
    }
    /// Lives exactly as long as the assembly; for handing out weak references.
    const std::shared_ptr<void> &aliveToken() const { return m_alive; }

    AppServices &services() const { return m_context.services; }
    FeatureShell &shell() const { return m_context.shell; }

private:
    FeatureContext m_context;
    std::shared_ptr<void> m_alive;
};

} // namespace ferrick::app

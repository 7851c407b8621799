/*
 * Runs the clipboard history inside the application: it opens the database, builds the capture
 * chain and the panel on top of it, registers the shortcut and deletes old items on a timer. The
 * launch steps fill m_clipboard first and m_panel second, and most methods check one or both, so a
 * step that could not run leaves the later ones idle instead of failing. Captures, clicks,
 * shortcut presses and surface changes meet in syncHub(), which refreshes the hub's rows. Once the
 * panel exists, history reads for the hub, clearing and sweeping go through its model, which keeps
 * them in order on one worker.
 */
#include "FerrickApp/clipboard/ClipboardAssembly.h"

#include "FerrickApp/shell/AppServices.h"
#include "FerrickApp/clipboard/ClipboardCaptureChain.h"
#include "FerrickApp/clipboard/ClipboardPanelFeature.h"
#include "FerrickApp/shell/LiveBindingsStore.h"
#include "FerrickApp/settings/SettingsFeature.h"
#include "FerrickClipboard/ClipboardCaptureService.h"
#include "FerrickClipboard/ClipboardDatabase.h"
#include "FerrickClipboard/ClipboardHistoryStore.h"
#include "FerrickClipboard/ClipboardHubAdapter.h"
#include "FerrickClipboard/ClipboardLogger.h"
#include "FerrickClipboard/ClipboardPanelModel.h"
#include "FerrickClipboard/ClipboardPasteBack.h"
#include "FerrickClipboard/HotkeySettings.h"
#include "FerrickClipboard/PasteboardObserver.h"
#include "FerrickClipboard/RetentionSettings.h"
#include "FerrickClipboard/SystemAppCatalog.h"
#include "FerrickCore/ClipboardHotkey.h"
#include "FerrickCore/ShortcutCatalog.h"
#include "FerrickCore/TestChannelPolicy.h"
#include "FerrickHub/HubTabPanel.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickHub/MountableHubSurface.h"
#include "FerrickSettings/SettingsView.h"
#include "Platform/ApplicationDirectory.h"
#include "Platform/FrontApplicationObserver.h"
#include "Platform/MainQueue.h"
#include "Platform/PasteKeystrokeTransport.h"
#include "Platform/RunningWindowList.h"
#include "Platform/WindowActivation.h"

#include <exception>

namespace ferrick::app {

/// The clipboard history, present when its database opened.
struct ClipboardFeature {
    // Shared with the store, which is built from the same pointer.
    std::shared_ptr<clipboard::ClipboardDatabase> database;
    // The hub adapter and the capture chain hold references to the store, so it is declared before
    // them and destroyed after them.
    std::unique_ptr<clipboard::ClipboardHistoryStore> store;
    std::unique_ptr<clipboard::RetentionSettings> retention;
    std::unique_ptr<clipboard::ClipboardHubAdapter> hubAdapter;
    platform::ScheduledTask retentionTimer;
    /// The running applications the settings page offers to the ignore list.
    std::unique_ptr<platform::RunningWindowList> windows;
    // Shared because the settings view takes its own reference in addSettings().
    std::shared_ptr<clipboard::AppCatalog> appCatalog;
    /// Last: destroyed first, before the store it writes to.
    std::unique_ptr<ClipboardCaptureChain> capture;
};

namespace {

// 21600 / 3600 = 6, so a sweep runs every six hours.
constexpr double retentionSweepIntervalSeconds = 21600;

} // namespace

ClipboardAssembly::ClipboardAssembly(FeatureContext context)
    : FeatureAssembly(context)
{
}

ClipboardAssembly::~ClipboardAssembly() = default;

clipboard::ClipboardHistoryStore *ClipboardAssembly::historyStore() const
{
    // Null until the chain step has succeeded, so callers must check it.
    return m_clipboard ? m_clipboard->store.get() : nullptr;
}

std::vector<FeatureStep> ClipboardAssembly::launchSteps()
{
    // The order matters: the panel needs the store from openChain(), the shortcut needs the panel,
    // and the first sweep is written through the panel's model. Moved ahead of the panel, that
    // first sweep would do nothing.
    return {
        {QStringLiteral("clipboard chain"), [this] { openChain(); }},
        {QStringLiteral("clipboard panel"), [this] { openPanel(); }},
        {QStringLiteral("clipboard shortcut"), [this] { installShortcut(); }},
        {QStringLiteral("retention sweeper"), [this] { startRetentionSweeper(); }},
    };
}

std::vector<FeatureStep> ClipboardAssembly::teardownSteps()
{
    // The timer goes first so that no new sweep starts during teardown. These steps stop work but
    // keep the objects, which releaseBeforeSurfaces() and the destructor let go.
    return {
        {QStringLiteral("retention sweeper"), [this] { stopRetentionSweeper(); }},
        {QStringLiteral("clipboard panel"), [this] { stopPanel(); }},
        {QStringLiteral("clipboard capture"), [this] { stopCapture(); }},
    };
}

void ClipboardAssembly::releaseBeforeSurfaces()
{
    // The test channel lifts what it set on the capture service before that goes.
    if (m_panel)
        m_panel->stopTestChannel();
    // Only these two parts go, and m_clipboard itself stays set. Code that uses the capture chain
    // or the hub adapter must therefore check that pointer as well as m_clipboard.
    if (m_clipboard) {
        m_clipboard->capture.reset();
        m_clipboard->hubAdapter.reset();
    }
}

// MARK: Launch steps

void ClipboardAssembly::openChain()
{
    AppServices &services = this->services();
    // Without a way to open a database there is no clipboard feature; m_clipboard stays null and
    // the later steps return at once.
    if (!services.openClipboardDatabase)
        return;
    std::shared_ptr<clipboard::ClipboardDatabase> database;
    // A failure to open is logged, shown on the anchor and ends here, so an exception from the
    // database does not stop the launch of the rest of the application.
    try {
        database = services.openClipboardDatabase();
    } catch (const std::exception &error) {
        clipboard::ClipboardLogger::bootstrap().error(
            QStringLiteral("clipboard subsystem init failed: %1").arg(QString::fromUtf8(error.what())));
        shell().showOnAnchor(QStringLiteral("Clipboard init failed"));
        return;
    }
    // A null database without an exception leaves the feature off with no message.
    if (!database)
        return;
    auto feature = std::make_unique<ClipboardFeature>();
    feature->database = std::move(database);
    feature->store = std::make_unique<clipboard::ClipboardHistoryStore>(feature->database);
    feature->retention = std::make_unique<clipboard::RetentionSettings>(services.hub.defaults);
    // The rows go wherever the primary surface is at each sync; a surface
    // dropped from a display is not kept alive (nor on screen) by them.
    feature->hubAdapter = std::make_unique<clipboard::ClipboardHubAdapter>(
        *feature->store, [alive = std::weak_ptr<void>(aliveToken()), this]() -> std::shared_ptr<core::HubSurface> {
            // The surface is looked up on each call instead of being stored, and is null once the
            // assembly is gone.
            return alive.lock() ? shell().sharedPrimarySurface() : nullptr;
        });
    // With no pasteboard the history can still be opened and shown, but nothing is captured;
    // capture stays null.
    if (services.pasteboard) {
        feature->capture = std::make_unique<ClipboardCaptureChain>(
            ClipboardCaptureChain::Services{*services.pasteboard, services.applications, services.hub.frontApplication,
                                            services.hub.mainQueue, services.hub.defaults, services.hub.ownProcessId},
            *feature->store, weakly<ClipboardAssembly>([](ClipboardAssembly &self) { self.didCapture(); }));
        feature->capture->start();
    }
    if (services.applications) {
        if (services.makeRunningWindowList)
            feature->windows = services.makeRunningWindowList();
        // May be null when no window list was made; the catalog's closure then returns an empty
        // list of running applications.
        platform::RunningWindowList *windows = feature->windows.get();
        platform::ApplicationDirectory *applications = services.applications;
        // Passed on as the catalog's last argument so that it knows this application's own bundle
        // ID; absent when the process cannot be identified.
        const std::optional<platform::ApplicationIdentity> self = applications->identify(services.hub.ownProcessId);
        feature->appCatalog = std::make_shared<clipboard::SystemAppCatalog>(
            *applications,
            [windows, applications] {
                return windows ? clipboard::AppCatalogLogic::appsOfWindows(windows->clientWindows(), *applications)
                               : std::vector<clipboard::AppCatalogLogic::RawApp>{};
            },
            self ? std::optional<QString>(self->bundleID) : std::nullopt);
    }
    // Assigned last, so the other methods find either no feature or a fully built one, never a
    // half-filled one.
    m_clipboard = std::move(feature);
}

void ClipboardAssembly::openPanel()
{
    if (!m_clipboard)
        return;
    AppServices &services = this->services();
    // The two trailing nulls are the keystroke transport and the window activation, filled in
    // below when the services can make them. The capture service is null when nothing is captured.
    ClipboardPanelFeature::Services panelServices{
        services.hub.mainQueue, services.hub.defaults, services.pasteboard,
        m_clipboard->capture ? &m_clipboard->capture->captureService() : nullptr, nullptr, nullptr};
    if (services.makePasteKeystrokeTransport)
        panelServices.keystrokes = services.makePasteKeystrokeTransport();
    if (services.makeWindowActivation)
        panelServices.windows = services.makeWindowActivation();
    m_panel = std::make_unique<ClipboardPanelFeature>(std::move(panelServices), *m_clipboard->store);
    // The hub's rows are read on the panel's store worker, in order with its writes.
    if (m_clipboard->hubAdapter)
        m_clipboard->hubAdapter->setNewestReader(
            [alive = std::weak_ptr<void>(aliveToken()), this](
                int limit, std::function<void(std::vector<clipboard::ClipboardItem>, std::optional<QString>)> answer) {
                // m_panel is checked at the time of the call, because the adapter keeps this
                // reader for later syncs.
                if (alive.lock() && m_panel)
                    m_panel->model().readNewest(limit, std::move(answer));
            });
    // Catches up on syncs asked for before the panel existed. Several of them become one, under
    // the last occasion. The exchange empties the field before the call, and as m_panel is now set
    // the sync goes through instead of being noted again.
    if (!m_missedHubSync.isEmpty())
        syncHub(std::exchange(m_missedHubSync, QString()));
    // Tells the paste-back which window became active. Activations of this process are left out,
    // so opening the hub is not mistaken for the person moving to another window.
    m_activations = services.hub.frontApplication.observeTimedActivation(weakly<ClipboardAssembly>(
        [ownProcess = services.hub.ownProcessId](ClipboardAssembly &self, const platform::FrontActivation &activation) {
            if (self.m_panel && activation.pid != ownProcess)
                self.m_panel->pasteBack().otherWindowNamedActive(activation.window);
        }));
    if (services.notifications)
        m_panel->startTestChannel(core::TestChannelPolicy::allowedInThisBuild(services.bundle), *services.notifications);
}

void ClipboardAssembly::installShortcut()
{
    if (!m_panel)
        return;
    // Creates the hotkey on the shell's router, so stopPanel() has to release it while that router
    // still exists.
    m_panel->installHotkey(*shell().hotkeyRouter(),
                           weakly<ClipboardAssembly>([](ClipboardAssembly &self) { self.shortcutTriggered(); }),
                           ShortcutProbes::from(services()));
    m_panel->hotkeySettings().setOnChanged(
        weakly<ClipboardAssembly>([](ClipboardAssembly &self) { self.shortcutRebound(); }));
    // Recorded now as well as on every rebind, so the catalog and the live bindings know the
    // shortcut from launch on.
    recordShortcut();
}

void ClipboardAssembly::startRetentionSweeper()
{
    if (!m_clipboard)
        return;
    // A new retention period takes effect at once instead of at the next tick; the timer keeps its
    // own rhythm.
    m_clipboard->retention->setOnDaysChanged(
        weakly<ClipboardAssembly>([](ClipboardAssembly &self) { self.runRetentionSweep(); }));
    // Sweeps at launch and then arms the timer, so runs come at 0, 6 and 12 hours and so on, and a
    // short session still removes old items.
    runRetentionSweep();
    scheduleRetentionTick();
}

// MARK: Teardown steps

void ClipboardAssembly::stopRetentionSweeper()
{
    // Dropping the handle cancels the waiting tick, and since each tick arms the next, the series
    // ends here.
    if (m_clipboard)
        m_clipboard->retentionTimer.reset();
}

void ClipboardAssembly::stopPanel()
{
    if (!m_panel)
        return;
    m_panel->stopTestChannel();
    // Ends the subscription to front window changes, so the paste-back hears of none after this.
    m_activations = {};
    // Before the router goes: a shortcut must not outlive it.
    m_panel->releaseHotkey();
}

void ClipboardAssembly::stopCapture()
{
    if (m_clipboard && m_clipboard->capture)
        m_clipboard->capture->stop();
}

// MARK: What the clipboard offers the shell

ClipboardCaptureChain *ClipboardAssembly::capture() const
{
    return m_clipboard ? m_clipboard->capture.get() : nullptr;
}

void ClipboardAssembly::addTabPages(hub::HubTabPanelInputs &inputs)
{
    // The clipboard feature starts later (its database opens in the clipboard
    // chain step); until then, or when it could not start, the tab says so.
    inputs.tabPages[hub::HubTab::Clipboard] = [alive = std::weak_ptr<void>(aliveToken()), this]() -> QWidget * {
        if (!alive.lock() || !m_panel)
            return nullptr;
        return m_panel->makePage(weakly<ClipboardAssembly>([](ClipboardAssembly &self) { self.shell().dismissHubPanel(); }),
                                 shell().hubPanelModel());
    };
}

void ClipboardAssembly::addSettings(settings::SettingsView &view)
{
    // The clipboard settings need the capture chain, so without one these fields stay as they
    // were. The ignore list, retention and capture service are lent as plain pointers into
    // m_clipboard.
    if (m_clipboard && m_clipboard->capture) {
        ClipboardCaptureChain *chain = m_clipboard->capture.get();
        view.clipboard.ignoreList = &chain->ignoreList();
        view.clipboard.retention = m_clipboard->retention.get();
        view.clipboard.captureService = &chain->captureService();
        view.clipboard.catalog = m_clipboard->appCatalog;
        view.clipboard.onClearHistory = weakly<ClipboardAssembly>([](ClipboardAssembly &self) { self.clearHistory(); });
        view.clipboard.frontmostBundleID = [alive = std::weak_ptr<void>(aliveToken()), this]() -> std::optional<QString> {
            // Asks capture() again at each call instead of keeping `chain`, because the chain can
            // be reset while the view still holds this function.
            const ClipboardCaptureChain *current = alive.lock() ? capture() : nullptr;
            return current ? current->frontmost().bundleID : std::nullopt;
        };
    }
    // The recorder is offered only while the module is on, the same condition under which
    // recordShortcut() registers the binding.
    if (m_panel && shell().moduleAvailability().isEnabled(hub::HubModule::Clipboard)) {
        const core::HotkeyBinding &binding = m_panel->hotkeySettings().binding();
        SettingsFeature *settingsFeature = shell().settingsFeature();
        view.shortcutRecorders.push_back(settings::makeRecorderSetup(
            ClipboardPanelFeature::shortcutID(), QStringLiteral("Clipboard shortcut"),
            QStringLiteral("Open clipboard history"), QStringLiteral("Opens the panel on your clipboard history."),
            binding.keyCode(), binding.modifiers(),
            weakly<ClipboardAssembly>([](ClipboardAssembly &self, quint16 keyCode, core::ModifierFlags modifiers) {
                // Only the settings are written here; their change handler, set in
                // installShortcut(), carries the new binding on to the hotkey through
                // shortcutRebound().
                if (self.m_panel)
                    self.m_panel->hotkeySettings().setBinding(core::HotkeyBinding(keyCode, modifiers));
            }),
            shell().liveBindings().takenCombinations(ClipboardPanelFeature::shortcutID()),
            settingsFeature ? settingsFeature->clipboardArrival.get() : nullptr));
    }
}

void ClipboardAssembly::addModuleBindings(ModuleBindings &bindings)
{
    // Switched off, the clipboard is not watched at all: no copy is read or stored.
    if (m_clipboard && m_clipboard->capture)
        bindings.observers.push_back({hub::HubModule::Clipboard, weakly<ClipboardAssembly>([](ClipboardAssembly &self) {
                                          if (self.m_clipboard && self.m_clipboard->capture)
                                              self.m_clipboard->capture->observer().start();
                                      }),
                                      weakly<ClipboardAssembly>([](ClipboardAssembly &self) {
                                          if (self.m_clipboard && self.m_clipboard->capture)
                                              self.m_clipboard->capture->observer().stop();
                                      })});
    // The hotkey exists only after installShortcut(), so bindings collected before that step carry
    // no shortcut entry.
    if (!m_panel || !m_panel->hotkey())
        return;
    bindings.hotkeys.push_back({hub::HubModule::Clipboard, ClipboardPanelFeature::shortcutID(),
                                weakly<ClipboardAssembly>([](ClipboardAssembly &self) {
                                    // Each closure checks the panel and the hotkey again, as the
                                    // bindings are kept and may be called after either has gone.
                                    if (self.m_panel && self.m_panel->hotkey())
                                        self.m_panel->hotkey()->install();
                                }),
                                weakly<ClipboardAssembly>([](ClipboardAssembly &self) {
                                    if (self.m_panel && self.m_panel->hotkey())
                                        self.m_panel->hotkey()->uninstall();
                                }),
                                weakly<ClipboardAssembly>([](ClipboardAssembly &self) { self.recordShortcut(); })});
}

void ClipboardAssembly::primarySurfaceChanged()
{
    syncHub(QStringLiteral("primary-change sync"));
}

void ClipboardAssembly::surfaceClicked()
{
    syncHub(QStringLiteral("click-triggered sync"));
}

void ClipboardAssembly::panelWillOpen()
{
    // Before the panel takes the keyboard: where a paste must go back to.
    if (m_panel)
        m_panel->pasteBack().rememberFrontWindow();
}

void ClipboardAssembly::panelDismissed(PanelDismissal why)
{
    if (!m_panel)
        return;
    // A person who has already moved to another window keeps it; every other dismissal gives the
    // focus back.
    if (why == PanelDismissal::TurnedElsewhere)
        m_panel->pasteBack().personTurnedElsewhere();
    else
        m_panel->pasteBack().returnFocus();
}

void ClipboardAssembly::shortcutTriggered()
{
    // A chord pressed to be recorded as a shortcut must not act.
    SettingsFeature *settingsFeature = shell().settingsFeature();
    // Checked before anything else, so a press meant for the recorder neither counts as an arrival
    // nor opens the panel.
    if (settingsFeature && settingsFeature->recording.isRecording())
        return;
    // The test press of the arrival check still opens the panel.
    if (settingsFeature && settingsFeature->clipboardArrival)
        settingsFeature->clipboardArrival->noteTriggered();
    // Asked for before the tab is shown, but it only queues a read, so the tab opens without
    // waiting for fresh rows.
    syncHub(QStringLiteral("hotkey-triggered sync"));
    shell().showTab(hub::HubTab::Clipboard);
}

// MARK: Handlers

void ClipboardAssembly::didCapture()
{
    if (!m_clipboard)
        return;
    // A capture updates two separate views: the hub's rows here and, when it exists, the panel's
    // own model below.
    syncHub(QStringLiteral("capture-triggered sync"));
    if (m_panel) {
        m_panel->model().refresh();
        m_panel->model().refreshPasteboardAccess();
    }
}

// `occasion` does not affect what is synced; it only names the cause in the log, as in
// "click-triggered sync failed: …".
void ClipboardAssembly::syncHub(const QString &occasion)
{
    if (!m_clipboard || !m_clipboard->hubAdapter)
        return;
    // The adapter's reader needs the panel's model, so a sync now would get no answer.
    if (!m_panel) {
        m_missedHubSync = occasion; // made as soon as the panel's worker exists
        return;
    }
    // The history is read on the panel's store worker (see openPanel); the
    // rows change when its answer comes, so no click or shortcut waits for it.
    m_clipboard->hubAdapter->requestSync([occasion](const QString &error) {
        clipboard::ClipboardLogger::sync().error(QStringLiteral("%1 failed: %2").arg(occasion, error));
    });
}

void ClipboardAssembly::clearHistory()
{
    if (!m_clipboard)
        return;
    // With a panel the clear is queued and the hub is synced from its completion, so the rows are
    // read after the history is emptied and not before.
    if (m_panel) {
        // Cleared on the panel's store worker, after what it was asked before.
        m_panel->model().clearHistory(weakly<ClipboardAssembly>(
            [](ClipboardAssembly &self) { self.syncHub(QStringLiteral("clear hub-sync")); }));
        return;
    }
    // Without a panel there is no worker to keep in order with, so the store is cleared directly
    // and a failure is logged rather than thrown at the caller.
    try {
        m_clipboard->store->clear();
    } catch (const std::exception &error) {
        clipboard::ClipboardLogger::sync().error(
            QStringLiteral("clear history failed: %1").arg(QString::fromUtf8(error.what())));
    }
    // Reached only without a panel, so this notes the occasion and openPanel() makes the sync
    // later.
    syncHub(QStringLiteral("clear hub-sync"));
}

void ClipboardAssembly::recordShortcut()
{
    // A module that is switched off must not claim its combination, so nothing is recorded for it.
    if (!m_panel || !shell().moduleAvailability().isEnabled(hub::HubModule::Clipboard))
        return;
    const core::HotkeyBinding &binding = m_panel->hotkeySettings().binding();
    // The binding goes to both the shortcut catalog and the live bindings; a change to one without
    // the other would leave them disagreeing on which keys are taken.
    shell().shortcutCatalog().record(ClipboardPanelFeature::catalogEntry(binding));
    LiveBindingsStore &live = shell().liveBindings();
    live.install(ClipboardPanelFeature::shortcutID(), binding);
    live.writeShortcutSnapshotIfArmed();
}

void ClipboardAssembly::shortcutRebound()
{
    if (!m_panel)
        return;
    // The hotkey is changed before the new binding is recorded, so the records do not run ahead of
    // what is installed. It may be null, and then only the recording is done.
    if (core::ClipboardHotkey *hotkey = m_panel->hotkey())
        hotkey->setBinding(m_panel->hotkeySettings().binding());
    recordShortcut();
}

void ClipboardAssembly::scheduleRetentionTick()
{
    if (!m_clipboard)
        return;
    // The task fires once, so each tick arms its successor after its own sweep. Assigning the
    // handle replaces the previous one, which keeps a single timer in place.
    m_clipboard->retentionTimer = platform::schedule(services().hub.mainQueue, retentionSweepIntervalSeconds,
                                                     weakly<ClipboardAssembly>([](ClipboardAssembly &self) {
                                                         self.runRetentionSweep();
                                                         self.scheduleRetentionTick();
                                                     }));
}

void ClipboardAssembly::runRetentionSweep()
{
    if (!m_clipboard)
        return;
    // No cutoff means that nothing is to be deleted, so the sweep ends here. The cutoff is worked
    // out from the current time at each run, so it moves forward with every tick.
    const std::optional<double> cutoff = m_clipboard->retention->cutoff(services().now());
    if (!cutoff)
        return;
    // Written on the panel's store worker, in order with its pins and deletes.
    if (m_panel)
        m_panel->model().sweepOlderThan(*cutoff);
}

} // namespace ferrick::app

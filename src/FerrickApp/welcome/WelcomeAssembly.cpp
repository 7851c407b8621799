/*
 * Wires the first-run welcome to the rest of the running application. start() collects the
 * speech-model and dictation shortcut inputs, creates the setup holder and the probe model, and
 * hands all of it to the permission host window through hostInputs(). The holder calls back into
 * makeSetupModel() when it wants a model for a set of rows, and the probes poll the closures made
 * by sensors(). Callbacks that may outlive the assembly check its alive token, or are wrapped by
 * weakly(), and fall back to a neutral answer. Changes in permissions or in the welcome itself
 * lead to syncWarmHold(), which decides whether the Dock cache warmer is held; stop() undoes the
 * subscriptions, the polling and the hold.
 */
#include "FerrickApp/welcome/WelcomeAssembly.h"

#include "FerrickApp/shell/AppServices.h"
#include "FerrickApp/shell/AppShortcuts.h"
#include "FerrickApp/clipboard/ClipboardPanelFeature.h"
#include "FerrickApp/dictation/DictationRuntime.h"
#include "FerrickApp/dictation/DictationSettingsFeature.h"
#include "FerrickApp/shell/LiveBindingsStore.h"
#include "FerrickApp/permissions/PermissionFeature.h"
#include "FerrickApp/permissions/PermissionHostWindow.h"
#include "FerrickApp/settings/SettingsFeature.h"
#include "FerrickApp/clipboard/ClipboardAssembly.h"
#include "FerrickApp/dictation/DictationShellAssembly.h"
#include "FerrickApp/notes/NotesAssembly.h"
#include "FerrickApp/switcher/DockPreviewFeature.h"
#include "FerrickApp/switcher/DockPreviewPanel.h"
#include "FerrickApp/switcher/SwitcherAssembly.h"
#include "FerrickClipboard/ClipboardHistoryStore.h"
#include "FerrickClipboard/HotkeySettings.h"
#include "FerrickCore/HotkeyBinding.h"
#include "FerrickCore/RecordedHotkeySettings.h"
#include "FerrickCore/ShortcutLabel.h"
#include "FerrickDock/DockCacheWarmer.h"
#include "FerrickDock/DockPreviewController.h"
#include "FerrickDock/WindowSwitcherController.h"
#include "FerrickHub/HubPanelModel.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickHub/MountableHubSurface.h"
#include "FerrickNotes/NotesStore.h"
#include "FerrickPermissions/PermissionCoordinator.h"
#include "FerrickCore/HotkeyRouter.h"
#include "FerrickCore/AccessibilityDisplayReading.h"
#include "Platform/DefaultsStore.h"
#include "Platform/MainQueue.h"
#include "Platform/SerialQueue.h"
#include "FerrickSTT/SpeechModels.h"
#include "FerrickWelcome/WelcomeFlow.h"
#include "FerrickWelcome/WelcomeSetupModel.h"
#include "Platform/Pasteboard.h"
#include "Platform/PanelWindow.h"

namespace ferrick::app {

using welcome::WelcomeSetupModel;
using welcome::WelcomeSetupRow;

WelcomeAssembly::WelcomeAssembly(FeatureContext context)
    : FeatureAssembly(context)
{
}

// The switcher given to setFeatures() must still exist here if the hold is still on, because
// releasing it goes through that pointer. After an earlier stop() the release does nothing.
WelcomeAssembly::~WelcomeAssembly()
{
    setWarmHold(false);
    // A look under way ends first: it reads the permissions and speech models.
    m_looks.reset();
}

// The step captures this, so the assembly has to outlive the list it returns. The same holds for
// teardownSteps().
std::vector<FeatureStep> WelcomeAssembly::launchSteps()
{
    return {{QStringLiteral("welcome window"), [this] { start(); }}};
}

std::vector<FeatureStep> WelcomeAssembly::teardownSteps()
{
    return {{QStringLiteral("welcome window"), [this] { stop(); }}};
}

// The teardown step also calls stop(), so everything in stop() has to bear being run twice.
void WelcomeAssembly::releaseBeforeSurfaces()
{
    stop();
}

// The order matters: the optional setups, the looks queue, the holder and the probes come first,
// because hostInputs() copies them as they are at that moment. Without a permission feature
// nothing is created and the accessors keep returning null or empty.
void WelcomeAssembly::start()
{
    PermissionFeature *permissions = shell().permissions();
    if (!permissions)
        return; // no coordinator: no welcome
    using Self = WelcomeAssembly;
    auto poller = std::make_shared<welcome::LiveWelcomePoller>(services().hub.mainQueue);

    DictationShellAssembly *dictation = m_features.dictation;
    // The model setup exists only when dictation has speech models and one of them can be offered.
    // Otherwise m_modelSetup stays empty, and later code treats that as having no model to
    // install.
    if (dictation && dictation->speechModels()) {
        const stt::SpeechModels *models = dictation->speechModels();
        const auto served = [models](const stt::TranscriptionModelID &id) { return models->isServedForTest(id); };
        if (const auto offered = welcome::WelcomeModelSetup::offeredModel(served)) {
            const std::weak_ptr<void> alive = aliveToken();
            // The downloader and the settings are borrowed from dictation by pointer, so dictation
            // must outlive this setup. The installed check answers false once the assembly is
            // gone.
            m_modelSetup = welcome::WelcomeModelSetup {
                &dictation->speechModels()->downloader(), *offered, &dictation->dictationSettings().settings,
                [alive, this](const stt::TranscriptionModelID &id) { return alive.lock() && isModelInstalled(id); }};
        }
    }
    // The shortcut setup depends on dictation alone, so it is offered even when no speech model
    // is.
    if (dictation) {
        SettingsFeature *settingsFeature = shell().settingsFeature();
        const std::weak_ptr<void> alive = aliveToken();
        welcome::WelcomeShortcutSetup shortcut;
        shortcut.settings = &dictation->dictationSettings().hotkey;
        shortcut.arrivalCheck = settingsFeature ? settingsFeature->dictationArrival.get() : nullptr;
        // The combinations are looked up when asked rather than copied here, so the answer follows
        // bindings changed after launch.
        shortcut.takenBy = [alive, this] {
            return alive.lock() ? shell().liveBindings().takenCombinations(QStringLiteral("dictation.toggle"))
                                : QHash<core::HotkeyCombination, QString>();
        };
        m_shortcutSetup = shortcut;
    }

    const std::weak_ptr<void> alive = aliveToken();
    // The queue must exist before the holder builds a model: makeSetupModel() takes a weak
    // reference to whatever m_looks holds then, and with a null one the looks would be dropped. An
    // existing queue is kept if start() runs again.
    if (!m_looks)
        m_looks = std::make_shared<platform::SerialQueue>(QStringLiteral("app.ferrick.welcome-looks"));
    m_holder = std::make_shared<welcome::WelcomeSetupHolder>([alive, this](std::vector<WelcomeSetupRow> rows) {
        return makeSetupModel(std::move(rows));
    });
    m_probes = welcome::WelcomeProbeModel::make(sensors(), poller);

    // Grants are given inside Ondrel (its dialog, the Permissions tab), so a
    // change the coordinator publishes re-reads the rows at once.
    m_permissionsChanged = permissions->coordinator().changed.connect(weakly<Self>([](Self &self) {
        // The holder may not have built a model yet, in which case there are no rows to read
        // again.
        if (self.m_holder && self.m_holder->model())
            self.m_holder->model()->recheckIfOnScreen();
        // The welcome's step is read from the coordinator, so a change it publishes may also mean
        // moving on to or off a step that needs the warmer.
        self.syncWarmHold();
    }));
    if (m_modelSetup) {
        m_modelChanged = m_modelSetup->observe(weakly<Self>([](Self &self) {
            if (self.m_holder && self.m_holder->model())
                self.m_holder->model()->modelReadinessChanged();
        }));
    }
    if (PermissionHostWindow *host = permissions->hostWindow()) {
        // The inputs go in before the render, so that the window draws with the holder and probes
        // made above.
        host->setWelcome(hostInputs());
        host->render();
    }
    // This comes after the render because the hold depends on whether the host window is showing
    // the welcome.
    syncWarmHold();
}

// The setups, holder and probes are copied as they are now, while the closures look up their
// feature on each call. A closure called after the assembly has gone returns a fixed answer, such
// as the default shortcut labels, instead of touching it.
PermissionHostWindow::Welcome WelcomeAssembly::hostInputs()
{
    using Self = WelcomeAssembly;
    PermissionHostWindow::Welcome inputs;
    inputs.shortcut = m_shortcutSetup;
    inputs.modelSetup = m_modelSetup;
    inputs.moduleAvailability = &shell().moduleAvailability();
    inputs.setupHolder = m_holder;
    inputs.probes = m_probes;
    inputs.placeStore.emplace(services().hub.defaults);
    inputs.screens = &services().hub.screens;
    const std::weak_ptr<void> alive = aliveToken();
    inputs.recorderServices = recorderServices(shell().settingsFeature(), services().hub.mainQueue, [alive, this] {
        return alive.lock() ? shell().hotkeyRouter() : nullptr;
    });
    inputs.dictationTakesEscape = [alive, this] { return alive.lock() && dictationTakesEscape(); };
    inputs.copyPlainText = weakly<Self>([](Self &self, const QString &text) { self.copyPlainText(text); });
    inputs.surface = [alive, this] {
        return alive.lock() ? shell().activeSurfaceKind() : core::HubSurfaceID::Notch;
    };
    // Read as the welcome is drawn: a tray may have come or the icon been hidden since.
    inputs.statusMenuWhereabouts = [alive, this] {
        return statusMenuWhereabouts(alive.lock() ? shell().statusMenuPlace() : StatusMenuPlace::Tray);
    };
    inputs.shortcutLabels = [alive, this] {
        return alive.lock() ? shortcutLabels() : welcome::WelcomeShortcutLabels::defaults();
    };
    inputs.fixedSwitcherLabel = [] { return fixedSwitcherLabel(); };
    // A vanished assembly counts as having a stored choice, the same answer
    // dockPreferenceIsStored() gives when there are no Dock previews.
    inputs.dockPreferenceIsStored = [alive, this] { return !alive.lock() || dockPreferenceIsStored(); };
    inputs.turnDockPreviewsOn = weakly<Self>([](Self &self) { self.turnDockPreviewsOn(); });
    inputs.reduceMotion = [reader = &services().accessibilityReader] { return reader->reduceMotionEnabled(); };
    // The warmer hold follows the welcome as it shows, moves and leaves.
    inputs.onWelcomeChanged = weakly<Self>([](Self &self) { self.syncWarmHold(); });
    return inputs;
}

// The holder, the probes and the looks queue are ended or left idle but not freed, so
// setupHolder() and probes() still return them afterwards. The queue itself goes in the
// destructor.
void WelcomeAssembly::stop()
{
    // The subscriptions go first, so that a permission or model change cannot ask the holder for a
    // new reading while it is being stopped.
    m_permissionsChanged.reset();
    m_modelChanged.reset();
    m_holderChanged.reset();
    if (m_probes)
        m_probes->end();
    if (m_holder)
        m_holder->stop();
    setWarmHold(false);
}

// The result mixes two kinds of closure. Those used by the looks hold plain pointers and copied
// values, as they run off the main thread; the others go through the alive token and may use the
// assembly's own members.
std::shared_ptr<WelcomeSetupModel> WelcomeAssembly::makeSetupModel(std::vector<WelcomeSetupRow> rows)
{
    using Self = WelcomeAssembly;
    const std::weak_ptr<void> alive = aliveToken();
    WelcomeSetupModel::Inputs inputs;
    // The looks run on m_looks, which ends before the permissions and the
    // speech models go: they read through pointers taken here.
    PermissionFeature *feature = shell().permissions();
    inputs.check = [feature](permissions::PermissionKind kind) {
        return feature ? feature->readNow(kind) : permissions::PermissionState::NotDetermined;
    };
    inputs.isAvailable = [feature](permissions::PermissionKind kind) {
        return !feature || feature->isAvailable(kind);
    };
    inputs.request = [alive, this](permissions::PermissionKind kind, WelcomeSetupModel::Completion done) {
        PermissionFeature *feature = alive.lock() ? shell().permissions() : nullptr;
        if (feature)
            feature->coordinator().requestFromWelcome(kind, std::move(done));
    };
    DictationShellAssembly *dictation = m_features.dictation;
    if (stt::SpeechModels *models = dictation ? dictation->speechModels() : nullptr; models && m_modelSetup) {
        // The model's id is copied into the closure, so a look on the queue does not read
        // m_modelSetup, which belongs to the main thread.
        inputs.isModelInstalled = [models, id = m_modelSetup->model.id] { return models->isInstalled(id); };
        inputs.isModelChosen = [alive, this] { return alive.lock() && m_modelSetup && m_modelSetup->isChosen(); };
    }
    inputs.downloadModel = weakly<Self>([](Self &self) {
        if (self.m_modelSetup)
            self.m_modelSetup->download();
    });
    inputs.relaunch = weakly<Self>([](Self &self) {
        if (self.m_features.relaunchForGrant)
            self.m_features.relaunchForGrant();
    });
    inputs.poller = std::make_shared<welcome::LiveWelcomePoller>(services().hub.mainQueue);
    // Without a clock from the services the time stays at 0, so no interval appears to pass for
    // the model.
    inputs.now = services().now ? services().now : [] { return 0.0; };
    // The reference is weak so that a model living longer than the assembly does not keep the
    // queue alive past m_looks.reset(). A look asked for after that is dropped.
    inputs.lookAside = [looks = std::weak_ptr<platform::SerialQueue>(m_looks)](std::function<void()> look) {
        if (const auto queue = looks.lock())
            queue->async(std::move(look));
    };
    inputs.answers = &services().hub.mainQueue;
    return WelcomeSetupModel::make(std::move(rows), std::move(inputs));
}

bool WelcomeAssembly::isModelInstalled(const stt::TranscriptionModelID &id) const
{
    DictationShellAssembly *dictation = m_features.dictation;
    stt::SpeechModels *models = dictation ? dictation->speechModels() : nullptr;
    return models && models->isInstalled(id);
}

// Each sensor finds its feature anew on every call, so a feature without its store, panel or
// controller simply reads as nothing: false, 0 or no text. The probes can therefore poll without
// knowing which features this run has.
welcome::WelcomeProbeModel::Sensors WelcomeAssembly::sensors()
{
    const std::weak_ptr<void> alive = aliveToken();
    welcome::WelcomeProbeModel::Sensors s;
    s.isHubExpanded = [alive, this] {
        if (!alive.lock())
            return false;
        // The expanded state alone is not enough; the expanded content must be active too before
        // the hub counts as open.
        const auto surface = shell().sharedPrimarySurface();
        return surface && surface->presentationState() == core::HubPresentationState::Expanded
            && surface->expandedContentActive();
    };
    // An absent store, an empty history and a failed query all give no text. Otherwise the answer
    // is the preview of the one newest item.
    s.latestClipboardText = [alive, this]() -> std::optional<QString> {
        clipboard::ClipboardHistoryStore *store
            = alive.lock() && m_features.clipboard ? m_features.clipboard->historyStore() : nullptr;
        if (!store)
            return std::nullopt;
        try {
            const auto items = store->queryLast(1);
            if (items.empty())
                return std::nullopt;
            return items.front().preview;
        } catch (const std::exception &) {
            return std::nullopt; // a store error keeps the page waiting
        }
    };
    s.noteCount = [alive, this]() -> qint64 {
        notes::NotesStore *store = alive.lock() ? shell().notesStore() : nullptr;
        if (!store)
            return 0;
        // A store error reads as 0 notes, like an absent store, so the exception does not escape
        // into the poller.
        try {
            return store->count();
        } catch (const std::exception &) {
            return 0;
        }
    };
    s.switcherShownCount = [alive, this]() -> qint64 {
        SwitcherAssembly *switcher = alive.lock() ? m_features.switcher : nullptr;
        dock::WindowSwitcherController *controller = switcher ? switcher->controller() : nullptr;
        return controller ? controller->report().shownCount : 0;
    };
    s.isDockPreviewVisible = [alive, this] {
        SwitcherAssembly *switcher = alive.lock() ? m_features.switcher : nullptr;
        DockPreviewPanel *panel = switcher ? switcher->dockPreviews().panel() : nullptr;
        return panel && panel->window() && panel->window()->isVisible();
    };
    s.dictationTranscriptsHandled = [alive, this]() -> qint64 {
        DictationShellAssembly *dictation = alive.lock() ? m_features.dictation : nullptr;
        return dictation && dictation->dictation() ? dictation->dictation()->feature().transcriptsHandled() : 0;
    };
    return s;
}

// The defaults are filled in first and then replaced for each feature that is present, so a
// missing feature still prints a usable label.
welcome::WelcomeShortcutLabels WelcomeAssembly::shortcutLabels() const
{
    welcome::WelcomeShortcutLabels labels = welcome::WelcomeShortcutLabels::defaults();
    if (m_shortcutSetup)
        labels.dictation = m_shortcutSetup->label();
    if (ClipboardPanelFeature *panel = m_features.clipboard ? m_features.clipboard->panel() : nullptr)
        labels.clipboard = panel->hotkeySettings().binding().displayString();
    // Notes keeps its key code and modifiers apart, so a binding is put together here just to
    // print it in the same form as the clipboard's.
    if (core::RecordedHotkeySettings *notes = m_features.notes ? m_features.notes->hotkeySettings() : nullptr)
        labels.notes = core::HotkeyBinding(notes->keyCode(), notes->modifiers()).displayString();
    labels.switcher = fixedSwitcherLabel();
    return labels;
}

QString WelcomeAssembly::fixedSwitcherLabel()
{
    return AppShortcuts::switcherBinding().displayString();
}

// With no controller there is nothing to choose, and answering true tells the welcome the question
// is settled.
bool WelcomeAssembly::dockPreferenceIsStored() const
{
    dock::DockPreviewController *controller
        = m_features.switcher ? m_features.switcher->dockPreviews().controller() : nullptr;
    return !controller || controller->hasStoredPreference();
}

void WelcomeAssembly::turnDockPreviewsOn()
{
    if (dock::DockPreviewController *controller
        = m_features.switcher ? m_features.switcher->dockPreviews().controller() : nullptr)
        controller->setEnabled(true);
}

bool WelcomeAssembly::dictationTakesEscape() const
{
    return m_features.dictation && m_features.dictation->ownsEscape();
}

void WelcomeAssembly::copyPlainText(const QString &text)
{
    platform::Pasteboard *pasteboard = services().pasteboard;
    if (!pasteboard)
        return;
    // The same UTF-8 bytes are offered under three type names, since programs differ in which one
    // they request and a paste finds only the types on offer.
    const QByteArray utf8 = text.toUtf8();
    pasteboard->write({{QStringLiteral("text/plain;charset=utf-8"), utf8}, {QStringLiteral("UTF8_STRING"), utf8},
                       {QStringLiteral("text/plain"), utf8}});
}

// Visibility alone does not suffice, because the host window can be on screen without showing the
// welcome.
bool WelcomeAssembly::welcomeOnScreen() const
{
    PermissionFeature *permissions = shell().permissions();
    PermissionHostWindow *host = permissions ? permissions->hostWindow() : nullptr;
    return host && host->showsWelcome() && host->isVisible();
}

// Works out the wanted state from scratch on each call, so it can be called after any change. With
// the welcome off screen the hold is released.
void WelcomeAssembly::syncWarmHold()
{
    PermissionFeature *permissions = shell().permissions();
    bool hold = false;
    if (permissions && welcomeOnScreen()) {
        const auto enabled = welcome::WelcomeFlow::enabledModules(shell().hubPanelModel().features().modules,
                                                                  shell().moduleAvailability().off());
        // The stored step is resolved against the road for the enabled modules, so the decision
        // uses the step the welcome would resume at rather than the raw stored number.
        const int step = welcome::WelcomeFlow::resume(permissions->coordinator().welcomeStep(),
                                                      welcome::WelcomeFlow::road(enabled));
        // The switcher and Dock preview steps let the warmer run; for instance, moving from
        // another step to switcherProbe turns hold from true to false and releases it.
        hold = step != welcome::WelcomeStep::switcherProbe && step != welcome::WelcomeStep::dockPreviewsProbe;
    }
    setWarmHold(hold);
}

// The flag pairs each hold() with one release(), so repeated calls with the same value have no
// effect.
void WelcomeAssembly::setWarmHold(bool hold)
{
    if (hold == m_holdingWarmer)
        return;
    SwitcherAssembly *switcher = m_features.switcher;
    // Returning before the flag changes keeps holdsWarmer() from reporting a hold that was not
    // taken.
    if (!switcher)
        return;
    m_holdingWarmer = hold;
    if (hold)
        switcher->dockPreviews().welcomeHold().hold();
    else
        switcher->dockPreviews().welcomeHold().release();
}

} // namespace ferrick::app

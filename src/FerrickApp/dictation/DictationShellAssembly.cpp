/*
 * Connects dictation to the application shell. The launch steps build the runtime, its delivery
 * path, the shortcut and the speech models, and the teardown steps take them down again. The
 * settings exist from construction, while m_dictation, m_delivery and m_speechModels appear during
 * launch, so the methods test those pointers before use and leave their part out when one is null.
 * Many callbacks outlive the call that made them, so they check the assembly's alive token before
 * touching it. Menu, settings page, hub tab and strip all read this shared state, and
 * refreshMenuItem redraws the two dictation menu items after a change.
 */
#include "FerrickApp/dictation/DictationShellAssembly.h"

#include <QMenu>

#include "FerrickApp/shell/AppServices.h"
#include "FerrickApp/clipboard/ClipboardCaptureChain.h"
#include "FerrickApp/dictation/DictationInputDeviceList.h"
#include "FerrickApp/dictation/DictationRuntime.h"
#include "FerrickApp/shell/SecureInputPoller.h"
#include "FerrickApp/dictation/DictationDeliverer.h"
#include "FerrickApp/dictation/DictationDeliveryFeature.h"
#include "FerrickApp/dictation/DictationSettingsFeature.h"
#include "FerrickApp/shell/FileChooser.h"
#include "FerrickApp/shell/LiveBindingsStore.h"
#include "FerrickApp/permissions/PermissionFeature.h"
#include "FerrickApp/settings/SettingsFeature.h"
#include "FerrickClipboard/PasteboardTypeTable.h"
#include "FerrickCore/ClipboardHotkey.h"
#include "FerrickCore/GlanceState.h"
#include "FerrickCore/HotkeyKeyNames.h"
#include "FerrickCore/ShortcutCatalog.h"
#include "FerrickCore/TestChannelPolicy.h"
#include "FerrickHub/HubPanelModel.h"
#include "FerrickHub/HubTabPanel.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickPermissions/PermissionCoordinator.h"
#include "FerrickSTT/DictationDeliveryOutcome.h"
#include "FerrickSTT/DictationEscapeMonitor.h"
#include "FerrickSTT/DictationHistoryStore.h"
#include "FerrickSTT/DictationMenuPresentation.h"
#include "FerrickSTT/EngineProcessLauncher.h"
#include "FerrickSTT/InstalledModelAdoption.h"
#include "FerrickSTT/SpeechController.h"
#include "FerrickSTT/SpeechModels.h"
#include "FerrickSTT/TranscriptionModelCatalog.h"
#include "FerrickSettings/DictationSettingsView.h"
#include "FerrickSTT/SystemCleanupModel.h"
#include "FerrickSettings/DictationTab.h"
#include "FerrickSettings/SettingsView.h"
#include "FerrickApp/dictation/TestModelSources.h"
#include "FerrickUpdate/UpdateActivity.h"
#include "Platform/FocusedTextAccessibility.h"
#include "Platform/HotkeyEventTransport.h"
#include "Platform/LocalEventMonitor.h"
#include "Platform/Logger.h"
#include "Platform/dbus/NetworkManagerConnectivity.h"
#include "FerrickNotes/Note.h"
#include "FerrickNotes/NotesStore.h"
#include "Platform/Logger.h"
#include "Platform/MediaPlayers.h"
#include "Platform/Pasteboard.h"
#include "Platform/PasteKeystrokeTransport.h"
#include "Platform/SoundPlayer.h"
#include "Platform/SoundServer.h"

#include <exception>

namespace ferrick::app {

namespace {

/// Logs why a note was not stored; its text goes to the clipboard instead.
void noteNotSaved(std::exception_ptr failure)
{
    // Built on the first failure and reused by later ones, since it is a function-local static.
    static const platform::Logger log(QStringLiteral("app.ferrick"), QStringLiteral("FileTranscription"));
    try {
        // Rethrowing is how the type inside an exception_ptr is reached. The pointer must not be
        // null: saveAsNote calls from inside a catch block, and the background save tests the
        // pointer first.
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        log.error(QStringLiteral("could not save the note: %1").arg(QString::fromUtf8(error.what())));
    } catch (...) {
        // Something thrown that is not a std::exception carries no message to read, so only the
        // bare fact is logged.
        log.error(QStringLiteral("could not save the note"));
    }
}

/// Stores `text` as a new note; a blank text makes none. A failure is logged
/// and answered false, so the text goes to the clipboard instead.
bool saveAsNote(notes::NotesStore &store, const QString &text, double now)
{
    // An empty optional here is a refusal, not a failure, so it answers false without a log line.
    const std::optional<notes::Note> note = notes::Note::create(text, now);
    if (!note)
        return false;
    try {
        store.insert(*note);
        return true;
    } catch (...) {
        // std::current_exception has to be taken while the handler is still active. The exception
        // ends here, and the caller only sees false.
        noteNotSaved(std::current_exception());
        return false;
    }
}


} // namespace

// The settings are made here rather than in a launch step, so pages, recorders and the runtime can
// refer to them whether or not dictation ever starts.
DictationShellAssembly::DictationShellAssembly(FeatureContext context)
    : FeatureAssembly(context)
    , m_settings(std::make_unique<DictationSettingsFeature>(services().hub.defaults))
{
}

// Defaulted in this file because the types held by unique_ptr are complete here, as their deletion
// requires.
DictationShellAssembly::~DictationShellAssembly() = default;

// Dictation comes first because the shortcut and recovery steps return at once while m_dictation
// is null. The speech models do not need the runtime. The steps capture `this` directly, so they
// must run while the assembly exists.
std::vector<FeatureStep> DictationShellAssembly::launchSteps()
{
    return {
        {QStringLiteral("dictation"), [this] { start(); }},
        {QStringLiteral("dictation shortcut"), [this] { installShortcut(); }},
        {QStringLiteral("recording recovery"), [this] { installRecordingRecovery(); }},
        {QStringLiteral("speech models"), [this] { openSpeechModels(); }},
    };
}

// Delivery is released before the runtime stops. Nothing happens when the list is made: each entry
// acts only when the caller runs it, and like the launch steps it needs the assembly to be alive
// then.
std::vector<FeatureStep> DictationShellAssembly::teardownSteps()
{
    return {
        {QStringLiteral("dictation delivery"), [this] { m_delivery.reset(); }},
        {QStringLiteral("dictation"),
         [this] {
             // The quit waits on no recognition: no engine program starts from
             // here on, and those running end, so a job under way finishes at once.
             stopEnginePrograms();
             stop();
         }},
        {QStringLiteral("engine programs"), [this] { stopEnginePrograms(); }},
    };
}

// Does the same reset as the first teardown step. Whichever of the two runs second finds an empty
// pointer and does nothing.
void DictationShellAssembly::releaseBeforeSurfaces()
{
    // Dictation delivery writes through the clipboard chain: gone first.
    m_delivery.reset();
}

// MARK: Launch steps

void DictationShellAssembly::start()
{
    using Self = DictationShellAssembly;
    // The order below matters: the hooks go into the runtime's inputs, the runtime supplies the
    // settings delivery is built with, and only then can the deliver hook be set. The menu item
    // and page links come after that because both read m_dictation.
    AppServices &services = this->services();
    // Once the assembly is gone, lock() yields null. The closures test it to the left of && or ?:,
    // so `this` is not touched in that case.
    const std::weak_ptr<void> alive = aliveToken();
    DictationFeature::Hooks hooks;
    hooks.isModuleOn = [alive, this] { return alive.lock() && moduleOn(); };
    hooks.isShortcutBeingRecorded = [alive, this] {
        // Looked up on each call instead of being captured, because the settings feature can be
        // absent. Without it the answer is that no shortcut is being recorded.
        SettingsFeature *settingsFeature = alive.lock() ? shell().settingsFeature() : nullptr;
        return settingsFeature && settingsFeature->recording.isRecording();
    };
    hooks.shortcutArrivalCheckTook = [alive, this] {
        SettingsFeature *settingsFeature = alive.lock() ? shell().settingsFeature() : nullptr;
        // noteTriggered runs only when both the settings feature and its arrival check exist. In
        // the other cases the hook answers false and the press is not taken.
        return settingsFeature && settingsFeature->dictationArrival && settingsFeature->dictationArrival->noteTriggered();
    };
    hooks.requestMicrophone = weakly<Self>([](Self &self, std::function<void()> onGranted) {
        // Without a permission feature nothing is asked, and onGranted is dropped without being
        // called.
        if (PermissionFeature *permissions = self.shell().permissions())
            permissions->coordinator().requestIfNeeded(permissions::PermissionKind::Microphone, std::move(onGranted));
    });
    hooks.requestAccessibility = weakly<Self>([](Self &self) {
        if (PermissionFeature *permissions = self.shell().permissions())
            permissions->coordinator().requestIfNeeded(permissions::PermissionKind::Accessibility);
    });
    hooks.setRecordingLine = weakly<Self>([](Self &self, std::optional<QString> line) {
        // An empty optional means that no recording runs. The flag is read before the line is
        // moved into the glance state, so nothing inspects a moved-from value.
        const bool recording = line.has_value();
        self.shell().glanceState().recordingLine = std::move(line);
        self.shell().applyGlance();
        self.shell().applyStatusItemPresentation(recording);
        // The start item's title and state depend on whether a recording runs, so it is redrawn
        // with the glance and the status item.
        self.refreshMenuItem();
    });
    hooks.flash = weakly<Self>([](Self &self, const QString &text, double seconds) {
        self.shell().flashWithText(text, seconds);
    });
    hooks.showDictationTab = weakly<Self>([](Self &self) { self.shell().showTab(hub::HubTab::Dictation); });
    // Stays empty when no folder provider is set or the provider throws. Launch goes on either
    // way, and the runtime is handed the empty path.
    QString dataDirectory;
    if (services.speechDataDirectory) {
        try {
            dataDirectory = services.speechDataDirectory();
        } catch (const std::exception &error) {
            launchLog().error(QStringLiteral("dictation has no data folder: %1").arg(QString::fromUtf8(error.what())));
        }
    }
    // The hotkey router is dereferenced here, so it must exist before this step runs.
    DictationRuntime::Inputs inputs{services.hub.mainQueue, services.hub.defaults, services.now,
                                     *shell().hotkeyRouter(), m_settings->settings, m_settings->hotkey};
    inputs.dataDirectory = dataDirectory;
    inputs.shortcutProbes = ShortcutProbes::from(services);
    // The speech models open in a later launch step; until then the catalogue answers.
    inputs.resolveInstalled = [alive, this, dataDirectory](const std::optional<stt::TranscriptionModelID> &chosen) {
        // Tested on each call, so the answer moves from the catalogue to the opened models as soon
        // as openSpeechModels has run, with no rewiring. The catalogue uses the folder captured by
        // value above.
        if (alive.lock() && m_speechModels)
            return m_speechModels->resolve(chosen);
        return stt::TranscriptionModelCatalog::resolve(dataDirectory, chosen);
    };
    inputs.bundlePath = services.bundle.bundlePath();
    inputs.testChannelsAllowed = core::TestChannelPolicy::allowedInThisBuild(services.bundle);
    inputs.notifications = services.notifications;
    inputs.makeReader = services.makeDictationReader;
    inputs.shellHooks = std::move(hooks);
    inputs.setFileTranscriptionLine = weakly<Self>([](Self &self, std::optional<QString> line) {
        self.shell().glanceState().fileTranscriptionLine = std::move(line);
        self.shell().applyGlance();
        self.refreshMenuItem();
    });
    inputs.alert = weakly<Self>([](Self &self, const QString &title, const QString &message) {
        // A shell that supplies no warning dialog gets no alert, and the call ends quietly.
        if (self.services().showWarning)
            self.services().showWarning(self.shell().accentStore(), title, message);
    });
    // Without a pasteboard copyText stays an empty function. The closure holds a plain pointer, so
    // the pasteboard has to outlive the runtime that keeps it.
    if (platform::Pasteboard *pasteboard = services.pasteboard)
        inputs.copyText = [pasteboard](const QString &text) {
            pasteboard->write(clipboard::PasteboardTypeTable::textRepresentations(text));
        };
    if (services.makeFileChooser)
        inputs.fileChooser = services.makeFileChooser();
    // False covers several cases at once: the assembly is gone, there is no notes store, the text
    // is blank, or the insert threw. Only the last of these is logged.
    inputs.saveNote = [alive, this](const QString &text) {
        if (!alive.lock())
            return false;
        notes::NotesStore *store = shell().notesStore();
        return store && saveAsNote(*store, text, this->services().now());
    };
    // A file's transcript waits for notes.db on its queue, not on the main thread.
    inputs.saveNoteInBackground = [alive, this](const QString &text, std::function<void(bool)> stored) {
        notes::NotesStore *store = alive.lock() ? shell().notesStore() : nullptr;
        const std::optional<notes::Note> note = notes::Note::create(text, this->services().now());
        // A missing store or a blank text is answered right here, before anything is queued.
        if (!store || !note) {
            stored(false);
            return;
        }
        // A null failure means that the note was stored. So null gives stored(true), while an
        // exception is logged first and then gives stored(false).
        store->insertInBackground(*note, this->services().hub.mainQueue, [stored](std::exception_ptr failure) {
            if (failure)
                noteNotSaved(failure);
            stored(!failure);
        });
    };
    // From here on the closures that test m_dictation find it. The inputs are moved in and must
    // not be read afterwards.
    m_dictation = std::make_unique<DictationRuntime>(std::move(inputs));

    // The way out: pasting where the person types, the sounds and the media
    // pause around a recording.
    DictationDeliveryFeature &delivery = installDelivery(m_dictation->settings());
    // These are the feature's own hooks, changed in place, because the deliverer did not exist
    // when the runtime was built from its inputs.
    DictationFeature::Hooks &feature = m_dictation->feature().hooks();
    DictationDeliverer *deliverer = &delivery.deliverer();
    feature.deliver = [deliverer](const QString &text, std::function<void(DictationFeature::DeliveryReport)> done) {
        // The outcome is reduced to what the feature reports: the spoken notice, whether the text
        // was left undelivered for lack of Accessibility, and a description.
        deliverer->deliverTranscript(text, [done](const stt::DictationDeliveryOutcome &outcome) {
            done({outcome.spokenNotice(),
                  outcome.leftReason() == stt::DictationDeliveryOutcome::Reason::NoAccessibility,
                  outcome.description()});
        });
    };
    // Captured by reference to the object m_delivery owns, so it holds only until that pointer is
    // reset.
    feature.recordingSideEffects = [&delivery](bool recording) { delivery.recordingStateChanged(recording); };
    // Escape anywhere cancels a recording. Elsewhere the key still reaches the
    // window it was meant for (the monitor only listens); in Ondrel's own
    // windows a cancelling Escape is swallowed, so it closes no panel, field
    // or dialog on its way.
    if (m_dictation->controller()) {
        // This transport serves the Escape key outside the application's own windows. If there is
        // no factory, or it returns null, m_escape stays null and addModuleBindings adds no
        // observer for it.
        if (services.makeFallbackHotkeyTransport) {
            if (std::unique_ptr<platform::HotkeyEventTransport> transport = services.makeFallbackHotkeyTransport()) {
                m_escape = std::make_unique<stt::DictationEscapeMonitor>(
                    std::move(transport), services.hub.mainQueue,
                    weakly<Self>([](Self &self) { self.escapePressed(); }));
            }
        }
        // The return value decides whether the key is swallowed. The cancel runs first and
        // ownsEscape is asked afterwards: by then the recording may have ended, and the time stamp
        // left by the cancel still makes the answer true.
        m_ownWindowsEscape = services.hub.localEvents.interceptEscape([alive, this] {
            if (!alive.lock())
                return false;
            escapePressed();
            return ownsEscape();
        });
    }

    // Has to follow the creation of m_dictation, since refreshMenuItem returns early without it.
    refreshMenuItem();
    linkPage();
    // The Dictation tab's start/stop button.
    if (stt::SpeechController *controller = m_dictation->controller()) {
        // Filled only when a controller exists; otherwise the recording controls keep their
        // defaults. The controller belongs to the runtime, and the closures hold it by plain
        // pointer.
        settings::DictationTab::Inputs &controls = m_settings->controls;
        controls.isRecording = [controller] { return controller->isRecording(); };
        controls.onToggleRecording = weakly<Self>([](Self &self) {
            if (self.m_dictation)
                self.m_dictation->feature().menuItemClicked();
        });
        controls.observeRecording = [controller](std::function<void()> handler) {
            // The tab's handler takes no argument, so the status is dropped here and the tab asks
            // isRecording for the state. The returned subscription is the tab's to keep.
            return controller->status.observe([handler](const stt::STTStatus &) { handler(); });
        };
        // A value taken once at launch, unlike the functions around it, which ask again on each
        // call.
        controls.engineAvailable = m_dictation->isEngineAvailable();
    }
    // The Dictation tab's file button and its kept recordings.
    settings::DictationTab::Inputs &controls = m_settings->controls;
    // Set outside the controller block, so the file button is connected even when there is no
    // controller to record with.
    FileTranscriptionCoordinator *files = &m_dictation->fileTranscription();
    controls.onTranscribeFile = [files] { files->chooseFileAndTranscribe(); };
    controls.isTranscribingFile = [files] { return files->isBusy(); };
    controls.observeFileTranscription = [files](std::function<void()> handler) {
        return files->working.observe([handler](const bool &) { handler(); });
    };
    controls.recovered = m_dictation->recoveredRecordings();
}

void DictationShellAssembly::linkPage()
{
    // Each link is set only when the thing behind it exists, so an unset function tells the page
    // that the feature is not there. Pages receive a copy of these links in makePage.
    settings::DictationSettingsView::Links &links = m_settings->pageLinks;
    const std::weak_ptr<void> alive = aliveToken();
    links.history = [alive, this]() -> stt::DictationHistoryStore * {
        // Asked for on each call, so the page gets null, not a stale pointer, once the assembly is
        // gone.
        return alive.lock() && m_dictation ? m_dictation->historyStore() : nullptr;
    };
    links.now = services().now;
    links.mainQueue = &services().hub.mainQueue;
    // The microphones the sound server offers, read off the main thread.
    if (!m_inputDevices && services().makeSoundServer) {
        if (std::shared_ptr<platform::SoundServer> server = services().makeSoundServer())
            m_inputDevices = std::make_unique<DictationInputDeviceList>(std::move(server), services().hub.mainQueue);
    }
    if (m_inputDevices) {
        links.refreshDevices = [alive, this] {
            // Tested again although the link is set only with a list present, because stop()
            // resets m_inputDevices while a page may still hold the link.
            if (alive.lock() && m_inputDevices)
                m_inputDevices->refresh();
        };
        links.observeDevices = [alive, this](std::function<void()> handler) {
            // An empty subscription stands for nothing to observe, so the caller handles both
            // cases alike.
            return alive.lock() && m_inputDevices ? m_inputDevices->observe(std::move(handler)) : core::Subscription();
        };
    }
    if (m_dictation) {
        // The page shows what the model last found and has it look again
        // each time it shows, never waiting on the model service itself.
        const std::shared_ptr<stt::SystemCleanupModel> model = m_dictation->cleanupModel();
        links.cleanupAvailability = [model] { return model->knownAvailability(); };
        links.refreshCleanupAvailability = [model](std::function<void()> done) {
            // The fresh result is not passed on. The callback only signals that the check is over,
            // and the value is read through cleanupAvailability.
            model->refreshAvailability([done = std::move(done)](stt::CleanupAvailability) { done(); });
        };
    }
    // Ends the method, so the three links below stay unset without a permission feature. A link
    // that does not depend on permissions belongs above this line.
    if (!shell().permissions())
        return;
    links.requestAccessibility = weakly<DictationShellAssembly>([](DictationShellAssembly &self) {
        if (PermissionFeature *permissions = self.shell().permissions())
            permissions->coordinator().requestIfNeeded(permissions::PermissionKind::Accessibility);
    });
    links.isAccessibilityTrusted = [alive, this] {
        PermissionFeature *permissions = alive.lock() ? shell().permissions() : nullptr;
        // Only Granted counts as trusted. A denied or undecided permission, or no permission
        // feature at all, gives false.
        return permissions
            && permissions->readNow(permissions::PermissionKind::Accessibility) == permissions::PermissionState::Granted;
    };
    links.observePermissions = [alive, this](std::function<void()> handler) {
        PermissionFeature *permissions = alive.lock() ? shell().permissions() : nullptr;
        return permissions ? permissions->coordinator().changed.connect(std::move(handler)) : core::Subscription();
    };
}

// Runs after start() and does nothing if that step left no runtime. The change callback is
// registered only after the first install, so that install does not go through it.
void DictationShellAssembly::installShortcut()
{
    if (!m_dictation)
        return;
    m_dictation->installShortcut();
    m_dictation->installHoldToSpeakIfChosen(moduleOn());
    startSecureInputPolling();
    m_dictation->hotkeySettings().setOnChanged(weakly<DictationShellAssembly>([](DictationShellAssembly &self) {
        if (!self.m_dictation)
            return;
        // The rebinding comes first. The catalogue entry and the menu text are both made from the
        // binding, so they follow once it has taken effect.
        self.m_dictation->shortcutRebound(self.moduleOn());
        self.recordShortcut();
        self.refreshMenuItem();
    }));
    // The callback above answers later changes only, so the binding in force at launch is recorded
    // here.
    recordShortcut();
}

void DictationShellAssembly::startSecureInputPolling()
{
    // The poller is built on the first call and kept, while start() below runs on each call.
    if (!m_secureInput) {
        SecureInputPoller::Inputs inputs{services().hub.mainQueue, ShortcutProbes::from(services())};
        // The poller lives in this assembly, so `this` outlives each call.
        inputs.hasClipboardShortcut = [this] {
            // Looked up on each call, so a clipboard shortcut added or removed later is taken into
            // account.
            return shell().liveBindings().bindings().contains(QStringLiteral("clipboard.open"));
        };
        inputs.flash = [this](const QString &text, double seconds) {
            shell().flashWithText(text, seconds);
            // The start item's text includes the Secure Input notice, so it is redrawn together
            // with the flash.
            refreshMenuItem();
        };
        m_secureInput = std::make_unique<SecureInputPoller>(std::move(inputs));
    }
    m_secureInput->start();
}

void DictationShellAssembly::installRecordingRecovery()
{
    if (!m_dictation)
        return;
    m_dictation->installRecordingRecovery();
    // The menu item follows the file recogniser: busy while a file runs.
    m_fileTranscriptionWorking = m_dictation->fileTranscription().working.observe(
        weakly<DictationShellAssembly>([](DictationShellAssembly &self, const bool &) { self.refreshMenuItem(); }));
}

// Both Escape routes end here: the listening monitor and the own-window interceptor. The time is
// stored only when the feature reports that this press cancelled something, so an Escape with
// nothing to cancel leaves the older stamp alone.
void DictationShellAssembly::escapePressed()
{
    if (m_dictation && m_dictation->feature().escapePressed())
        m_escapeCancelledAt = std::chrono::steady_clock::now();
}

// Tells whether an Escape in the application's own windows belongs to dictation. It does during a
// recording and for less than one second after a cancel, which covers the case where the other
// monitor cancelled first on the same key press. For example, a press 0.4 seconds after a cancel
// is swallowed, and one at 1.2 seconds goes through to the window.
bool DictationShellAssembly::ownsEscape() const
{
    if (m_dictation && m_dictation->feature().isRecording())
        return true;
    return m_escapeCancelledAt && std::chrono::steady_clock::now() - *m_escapeCancelledAt < std::chrono::seconds(1);
}

// Leaves m_speechModels null when there is no folder provider, when it throws, or when the path is
// empty; the page factories then return null and the catalogue goes on resolving models. The
// shared_ptr passed to the adoption at the end is an aliasing one: it shares the alive token's
// count but points at the settings, so it tracks their lifetime without owning or deleting them.
void DictationShellAssembly::openSpeechModels()
{
    AppServices &services = this->services();
    if (!services.speechDataDirectory)
        return;
    QString dataDirectory;
    try {
        // The folder is asked for again instead of being taken from start(), so this step works on
        // its own and logs its own failure.
        dataDirectory = services.speechDataDirectory();
    } catch (const std::exception &error) {
        launchLog().error(QStringLiteral("speech models unavailable: %1").arg(QString::fromUtf8(error.what())));
        return;
    }
    if (dataDirectory.isEmpty())
        return;
    // Empty unless test sources are allowed and given. It is passed on by pointer, with null
    // meaning no override, and the local lives only until this method returns.
    const std::optional<stt::SpeechModels::SourceOverride> testSources =
        TestModelSources::read(services.testChannelsAllowed);
    // A download started while offline waits for NetworkManager to report the
    // network back (without NetworkManager it retries after growing pauses).
    m_speechModels = std::make_unique<stt::SpeechModels>(dataDirectory, services.hub.mainQueue,
                                                         stt::EngineProcessLauncher::shared(),
                                                         testSources ? &*testSources : nullptr,
                                                         std::make_shared<platform::NetworkManagerConnectivity>());
    // The first model a person downloads becomes the chosen one, so dictation
    // works right after it. The settings live as long as the assembly.
    stt::InstalledModelAdoption::connect(
        m_speechModels->downloader(), std::shared_ptr<stt::DictationSettings>(aliveToken(), &m_settings->settings),
        [models = m_speechModels.get()](const stt::TranscriptionModelID &id) { return models->isInstalled(id); });
}

// MARK: Teardown steps

void DictationShellAssembly::stop()
{
    // The device list, the poller and the own-window interceptor are dropped before the runtime
    // stops, so none of them calls into it while it winds down. m_escape is uninstalled but kept,
    // and m_dictation is stopped but not reset, so later tests of either pointer still succeed.
    m_inputDevices.reset();
    m_secureInput.reset();
    m_ownWindowsEscape.reset();
    if (m_escape)
        m_escape->uninstall();
    // Before the router goes: the shortcut and the triggers are subscribed to it.
    if (m_dictation)
        m_dictation->stop();
}

// Engine programs can run even when the models were never opened, because the runtime resolves
// models through the catalogue by itself. In that case the shared launcher is closed directly.
void DictationShellAssembly::stopEnginePrograms()
{
    if (m_speechModels)
        m_speechModels->stopEnginePrograms();
    else
        stt::EngineProcessLauncher::shared().close(QStringLiteral("Ondrel is quitting"));
}

// MARK: Delivery

DictationDeliveryFeature &DictationShellAssembly::installDelivery(const stt::DictationSettings &settings)
{
    // Delivery is built once. A later call returns the existing object and ignores the settings
    // passed in.
    if (m_delivery)
        return *m_delivery;
    AppServices &services = this->services();
    ClipboardCaptureChain *chain = shell().clipboardCapture();
    // Only the queue is required. Each factory is tested before it is called, and a service the
    // shell does not supply keeps its default.
    DictationDeliveryFeature::Services deliveryServices{services.hub.mainQueue};
    if (services.makeFocusedTextAccessibility)
        deliveryServices.focus = services.makeFocusedTextAccessibility();
    if (services.makeMediaPlayers)
        deliveryServices.mediaPlayers = services.makeMediaPlayers();
    if (services.makeSoundPlayer)
        deliveryServices.sounds = services.makeSoundPlayer();
    if (services.makePasteKeystrokeTransport)
        deliveryServices.keystrokes = services.makePasteKeystrokeTransport();
    deliveryServices.pasteboard = services.pasteboard;
    deliveryServices.dictationMayResume = [alive = std::weak_ptr<void>(aliveToken()), this] {
        // Once the assembly is gone the answer is true: only a living shell can hold back the
        // resume.
        return !alive.lock() || shell().dictationMayResume();
    };
    // The capture service, the restore coordinator and the text check come from the same chain, so
    // they are set together or not at all.
    if (chain) {
        deliveryServices.capture = &chain->captureService();
        deliveryServices.restore = &chain->restoreCoordinator();
        deliveryServices.textCheck = &chain->textCheck();
    }
    deliveryServices.frontApplication = &services.hub.frontApplication;
    deliveryServices.now = services.now;
    deliveryServices.flash = weakly<DictationShellAssembly>(
        [](DictationShellAssembly &self, const QString &text, double seconds) { self.shell().flashWithText(text, seconds); });
    deliveryServices.statusMenuPlace = [alive = std::weak_ptr<void>(aliveToken()), &shell = shell()] {
        // Tray is the answer once the assembly is gone. The shell is captured by reference and
        // read only behind the token.
        return alive.lock() ? shell.statusMenuPlace() : StatusMenuPlace::Tray;
    };
    m_delivery = std::make_unique<DictationDeliveryFeature>(std::move(deliveryServices), settings);
    if (StatusMenuBuilder *menu = shell().statusMenu()) {
        // The copy item makes sense only once there is a delivery to copy from. The menu is
        // rebuilt so that the new setting shows.
        menu->setShowsLastDictation(true);
        menu->rebuild();
    }
    return *m_delivery;
}

void DictationShellAssembly::copyLastDictationClicked()
{
    // No delivery and no transcript to copy lead to the same notice, since && skips the copy when
    // m_delivery is null.
    if (m_delivery && m_delivery->deliverer().copyLastTranscript())
        shell().flashWithText(QStringLiteral("Last dictation copied"), DictationDeliverer::noticeSeconds);
    else
        shell().flashWithText(QStringLiteral("No dictation to copy yet"), DictationDeliverer::noticeSeconds);
}

// MARK: What dictation offers the shell

settings::DictationSettingsView *DictationShellAssembly::makePage(bool showsSectionLabel)
{
    // A page cannot be built without the models, because its downloader and the installed check
    // come from them. Callers must accept null.
    if (!m_speechModels)
        return nullptr;
    stt::SpeechModels &models = *m_speechModels;
    settings::DictationSettingsView::Inputs inputs;
    inputs.showsSectionLabel = showsSectionLabel;
    inputs.settings = &m_settings->settings;
    inputs.models.downloader = &models.downloader();
    inputs.models.dataDirectory = models.dataDirectory();
    // Holds the models by reference, so m_speechModels has to stay in place for as long as the
    // page is shown.
    inputs.models.isInstalled = [&models](const stt::TranscriptionModelID &id) { return models.isInstalled(id); };
    inputs.links = m_settings->pageLinks;
    const std::weak_ptr<void> alive = aliveToken();
    inputs.devices = [alive, this] {
        // Gives the list as last read, or an empty one when no sound server was found or after
        // stop() dropped it. Reading afresh is left to refreshDevices.
        return alive.lock() && m_inputDevices ? m_inputDevices->devices() : DictationInputDeviceList::Devices();
    };
    // The new mode's monitor replaces the old one at once (the mode is stored first).
    inputs.onTriggerModeChanged = weakly<DictationShellAssembly>([](DictationShellAssembly &self) {
        if (self.m_dictation)
            self.m_dictation->installHoldToSpeakIfChosen(self.moduleOn());
    });
    // No parent is set here, so ownership passes to the caller.
    return new settings::DictationSettingsView(std::move(inputs));
}

void DictationShellAssembly::addTabPages(hub::HubTabPanelInputs &inputs)
{
    // The Dictation tab shows once the dictation module exists; its button
    // and state come through the dictation settings' controls.
    inputs.tabPages[hub::HubTab::Dictation] = [alive = std::weak_ptr<void>(aliveToken()), this]() -> QWidget * {
        // Tested when the tab is opened, not when the factory is registered, so registering before
        // the speech models step still gives a working page later.
        if (!alive.lock() || !m_speechModels)
            return nullptr;
        AppServices &services = this->services();
        DictationSettingsFeature &dictation = *m_settings;
        // A copy of the controls as they are now. What start() fills in afterwards does not reach
        // a tab that already exists.
        settings::DictationTab::Inputs tab = dictation.controls;
        tab.settings = &dictation.settings;
        // Both shortcut texts are fixed when the tab is made, and a later rebinding does not
        // change these strings.
        tab.shortcut = dictation.hotkey.binding().displayString();
        tab.shortcutSpoken = dictation.hotkey.binding().spokenDescription();
        tab.makeSettings = [alive, this]() -> settings::DictationSettingsView * {
            return alive.lock() ? makePage(true) : nullptr;
        };
        tab.history = [alive, this]() -> stt::DictationHistoryStore * {
            return alive.lock() && m_dictation ? m_dictation->historyStore() : nullptr;
        };
        if (platform::Pasteboard *pasteboard = services.pasteboard) {
            tab.copyText = [pasteboard](const QString &text) {
                pasteboard->write(clipboard::PasteboardTypeTable::textRepresentations(text));
            };
        }
        tab.mainQueue = &services.hub.mainQueue;
        tab.now = services.now;
        return new settings::DictationTab(std::move(tab));
    };
}

void DictationShellAssembly::addSettings(settings::SettingsView &view)
{
    // Unlike the hub tab, this is decided once, while the settings view is being put together.
    // Models opened later do not change a view that was built without them.
    if (m_speechModels) {
        // The settings page titles the section itself.
        view.featurePages[hub::SettingsSection::Dictation] = [alive = std::weak_ptr<void>(aliveToken()),
                                                              this]() -> QWidget * {
            return alive.lock() ? makePage(false) : nullptr;
        };
    } else {
        // Without the speech models dictation did not start: its section says so.
        view.featurePages[hub::SettingsSection::Dictation] = []() -> QWidget * { return nullptr; };
    }
    // The dictation shortcut is recorded here once the dictation module exists.
    if (shell().hubPanelModel().features().modules.count(hub::HubModule::Dictation)
        && shell().moduleAvailability().isEnabled(hub::HubModule::Dictation)) {
        const stt::STTHotkeySettings &hotkey = m_settings->hotkey;
        // The default binding, not the current one: it goes to the recorder as a key name with
        // modifiers, next to the current key code and modifiers.
        const core::HotkeyBinding fallback = stt::STTHotkeySettings::defaultBinding();
        SettingsFeature *settingsFeature = shell().settingsFeature();
        view.shortcutRecorders.push_back(settings::makeRecorderSetup(
            QStringLiteral("dictation.toggle"), QStringLiteral("Dictation shortcut"),
            QStringLiteral("Start or stop dictation"),
            QStringLiteral("Press to start, press again to stop. The text lands where your cursor is."),
            hotkey.keyCode(), hotkey.modifiers(),
            weakly<DictationShellAssembly>(
                [](DictationShellAssembly &self, quint16 keyCode, core::ModifierFlags modifiers) {
                    // Only stores the binding. Installing it again, recording it and redrawing the
                    // menu are left to the change callback set in installShortcut.
                    self.m_settings->hotkey.setBinding(keyCode, modifiers);
                }),
            shell().liveBindings().takenCombinations(QStringLiteral("dictation.toggle")),
            settingsFeature ? settingsFeature->dictationArrival.get() : nullptr,
            core::HotkeyCombination(core::HotkeyKeyNames::name(fallback.keyCode()), fallback.modifiers())));
    }
}

void DictationShellAssembly::addStatusMenuActions(StatusMenuBuilder::Actions &actions)
{
    using Self = DictationShellAssembly;
    // The actions are set whether or not dictation has started, so m_dictation is tested at the
    // click.
    actions.startDictation = weakly<Self>([](Self &self) {
        if (self.m_dictation)
            self.m_dictation->feature().menuItemClicked();
    });
    actions.transcribeFile = weakly<Self>([](Self &self) { self.transcribeFileMenuClicked(); });
    actions.copyLastDictation = weakly<Self>([](Self &self) { self.copyLastDictationClicked(); });
}

void DictationShellAssembly::statusMenuBuilt(StatusMenuBuilder &menu)
{
    // Disabled rather than doing nothing: file transcription has nothing to
    // open in this build, and dictation is enabled by its own step once it
    // can record.
    for (const StatusMenuBuilder::ID id : {StatusMenuBuilder::ID::StartDictation, StatusMenuBuilder::ID::TranscribeFile}) {
        // Either item may be missing from the menu. refreshMenuItem later enables whichever one
        // can be used.
        if (QAction *item = menu.item(id))
            item->setEnabled(false);
    }
    // The items are read afresh each time the menu opens (the Secure Input
    // hint comes and goes without telling anyone).
    if (menu.menu()) {
        // The method can run again for a rebuilt menu. Dropping the earlier connection first keeps
        // one opening from triggering two refreshes, and on a connection never made it has no
        // effect.
        QObject::disconnect(m_menuOpens);
        m_menuOpens = QObject::connect(menu.menu(), &QMenu::aboutToShow, weakly<DictationShellAssembly>([](
                                                                             DictationShellAssembly &self) {
                                           if (self.m_dictation)
                                               self.refreshMenuItem();
                                       }));
    }
}

// The shortcut and Escape entries are added only if those objects exist now, so this has to be
// called after start() for them to be switched with the module. The allowance and the cancel
// callback are added regardless.
void DictationShellAssembly::addModuleBindings(ModuleBindings &bindings)
{
    using Self = DictationShellAssembly;
    if (m_dictation && m_dictation->hotkey()) {
        bindings.hotkeys.push_back({hub::HubModule::Dictation, DictationFeature::shortcutID(),
                                    weakly<Self>([](Self &self) {
                                        if (!self.m_dictation)
                                            return;
                                        // Tested again inside each callback, because they run long
                                        // after the check that added them.
                                        if (self.m_dictation->hotkey())
                                            self.m_dictation->hotkey()->install();
                                        // Hold-to-speak is switched together with the shortcut:
                                        // installed here with the module's current state, and
                                        // removed in the next callback.
                                        self.m_dictation->installHoldToSpeakIfChosen(self.moduleOn());
                                    }),
                                    weakly<Self>([](Self &self) {
                                        if (!self.m_dictation)
                                            return;
                                        if (self.m_dictation->hotkey())
                                            self.m_dictation->hotkey()->uninstall();
                                        self.m_dictation->removeHoldToSpeakMonitors();
                                    }),
                                    weakly<Self>([](Self &self) { self.recordShortcut(); })});
    }
    if (m_escape) {
        bindings.observers.push_back({hub::HubModule::Dictation, weakly<Self>([](Self &self) {
                                          if (self.m_escape)
                                              self.m_escape->install();
                                      }),
                                      weakly<Self>([](Self &self) {
                                          if (self.m_escape)
                                              self.m_escape->uninstall();
                                      })});
    }
    // Switched off, the dictation items leave the status menu.
    bindings.allowances.push_back({hub::HubModule::Dictation, weakly<Self>([](Self &self, bool allowed) {
                                       // Kept in a member because refreshMenuItem returns early
                                       // without a menu or a runtime. The next refresh that gets
                                       // through applies it.
                                       self.m_menuItemsAllowed = allowed;
                                       self.refreshMenuItem();
                                   })});
    bindings.cancelDictation = weakly<Self>([](Self &self) {
        if (self.m_dictation) {
            // Covers both kinds of work: a live recording and a file being transcribed.
            self.m_dictation->feature().cancelDictationIfRecording();
            self.m_dictation->fileTranscription().cancel();
        }
    });
}

void DictationShellAssembly::addActivity(update::UpdateActivity &activity) const
{
    // Set before the controller is tested, since a file job is tracked apart from the controller.
    // Fields that are not set here keep the caller's values.
    if (m_dictation)
        activity.modules.fileTranscribing = m_dictation->fileTranscription().isBusy();
    const stt::SpeechController *speech = m_dictation ? m_dictation->controller() : nullptr;
    if (!speech)
        return;
    activity.modules.dictationRecording = speech->isRecording();
    activity.dictationTranscribing = speech->status.value() == stt::STTStatus::Transcribing;
}

void DictationShellAssembly::addStripInputs(hub::BubbleStripFeed::Inputs &inputs) const
{
    using Status = hub::BubbleStripFeed::DictationStatus;
    const stt::SpeechController *speech = m_dictation ? m_dictation->controller() : nullptr;
    if (!speech)
        return;
    // There is no default case, so a compiler that checks enum switches can point out a status
    // added later. Without a controller this is not reached and the strip's dictation value stays
    // as it was.
    switch (speech->status.value()) {
    case stt::STTStatus::Idle:
        inputs.dictation = Status::Idle;
        break;
    case stt::STTStatus::Recording:
        inputs.dictation = Status::Recording;
        break;
    case stt::STTStatus::Transcribing:
        inputs.dictation = Status::Transcribing;
        break;
    case stt::STTStatus::Failed:
        inputs.dictation = Status::Failed;
        break;
    }
}

// MARK: Handlers

bool DictationShellAssembly::moduleOn() const
{
    // Read from the availability store on each call, so a switch in the settings counts at once
    // and there is no copy to keep in step.
    return shell().moduleAvailability().isEnabled(hub::HubModule::Dictation);
}

void DictationShellAssembly::recordShortcut()
{
    // A module that is switched off must not claim its combination. The third callback in
    // addModuleBindings calls this method again.
    if (!m_dictation || !moduleOn())
        return;
    const core::HotkeyBinding &binding = m_dictation->hotkeySettings().binding();
    shell().shortcutCatalog().record(DictationRuntime::catalogEntry(binding));
    LiveBindingsStore &live = shell().liveBindings();
    // The live bindings get the same binding as the catalogue entry above, and the snapshot is
    // written last so that it includes the new one.
    live.install(DictationFeature::shortcutID(), binding);
    live.writeShortcutSnapshotIfArmed();
}

void DictationShellAssembly::refreshMenuItem()
{
    StatusMenuBuilder *menu = shell().statusMenu();
    QAction *item = menu ? menu->item(StatusMenuBuilder::ID::StartDictation) : nullptr;
    // Returns before anything is changed when the menu, the start item or the runtime is missing.
    // This makes the method harmless to call at any point of the launch.
    if (!item || !m_dictation)
        return;
    item->setVisible(m_menuItemsAllowed);
    if (QAction *file = menu->item(StatusMenuBuilder::ID::TranscribeFile))
        file->setVisible(m_menuItemsAllowed);
    stt::SpeechController *controller = m_dictation->controller();
    // Without a controller the first two arguments are both false, so the item is drawn as not
    // recording and without an engine.
    const stt::DictationMenuPresentation presentation = stt::DictationMenuPresentation::make(
        controller && controller->isRecording(), controller && m_dictation->isEngineAvailable(),
        m_dictation->hotkeySettings().binding().displayString(),
        m_dictation->secureInputNotice(QStringLiteral("The dictation shortcut")));
    // A menu item has no second line: the subtitle stands where a shortcut would.
    item->setText(presentation.title + QLatin1Char('\t') + presentation.subtitle);
    item->setEnabled(presentation.isEnabled);
    if (QAction *file = menu->item(StatusMenuBuilder::ID::TranscribeFile)) {
        // Three cases follow. While a file runs, the subtitle is the working notice and the item
        // is disabled. Idle with an engine, there is no subtitle and the item is enabled. Idle
        // without an engine, the subtitle gives the reason and the item is disabled.
        const bool busy = m_dictation->fileTranscription().isBusy();
        const bool available = m_dictation->isEngineAvailable();
        const QString subtitle = busy ? QStringLiteral("Working\u2026")
            : available               ? QString()
                                      : QStringLiteral("The speech engine did not ship with this build");
        // The tab is added only with a subtitle, so the usable item shows its plain title.
        file->setText(QStringLiteral("Transcribe Audio File\u2026")
                      + (subtitle.isEmpty() ? QString() : QLatin1Char('\t') + subtitle));
        file->setEnabled(available && !busy);
    }
}

void DictationShellAssembly::transcribeFileMenuClicked()
{
    // Tested at the click as well, so a click does nothing when the module is off or dictation
    // never started.
    if (m_dictation && moduleOn())
        m_dictation->fileTranscription().chooseFileAndTranscribe();
}

} // namespace ferrick::app

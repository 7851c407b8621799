#include "FerrickApp/notes/NotesAssembly.h"

#include "FerrickApp/shell/AppServices.h"
#include "FerrickApp/shell/FindRequestFollower.h"
#include "FerrickApp/shell/LiveBindingsStore.h"
#include "FerrickApp/settings/SettingsFeature.h"
#include "FerrickClipboard/ClipboardLogger.h"
#include "FerrickCore/ClipboardHotkey.h"
#include "FerrickCore/RecordedHotkeySettings.h"
#include "FerrickCore/ShortcutCatalog.h"
#include "FerrickHub/HubPanelModel.h"
#include "FerrickHub/HubTabPanel.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickNotes/DatabaseQueueNotesDraftWriting.h"
#include "FerrickNotes/NotesChangeQueue.h"
#include "FerrickNotes/NotesDatabase.h"
#include "FerrickNotes/NotesDraftStore.h"
#include "FerrickNotes/NotesEntryView.h"
#include "FerrickCore/AccessibilityDisplayReading.h"
#include "FerrickNotes/NotesStore.h"
#include "FerrickNotes/NotesRecovery.h"
#include "FerrickNotes/NotesStoreWork.h"
#include "Platform/database/DatabaseQueue.h"
#include "FerrickSettings/SettingsView.h"

#include <QFileInfo>

#include <exception>

namespace ferrick::app {

/// Notes, present when notes.db opened.
struct NotesFeature {
    std::shared_ptr<notes::NotesDatabase> database;
    std::unique_ptr<notes::NotesStore> store;
    std::unique_ptr<notes::NotesDraftStore> drafts;
    /// The tab's reads and changes, on notes.db's queue; before the store goes.
    std::unique_ptr<notes::DatabaseQueueNotesStoreWork> tabWork;
    std::unique_ptr<notes::NotesChangeQueue> changes;
    std::unique_ptr<core::ClipboardHotkey> hotkey;
};

namespace {

constexpr double draftDebounceSeconds = 1.5;
/// How long a quit waits for notes.db to take the last typing and changes.
constexpr double quitWaitSeconds = 2.5;

/// The folder notes.db is in; empty for a database without a file.
QString notesDirectory(const NotesFeature &feature)
{
    const QString path = feature.database->queue().path();
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

core::HotkeyBinding bindingOf(const core::RecordedHotkeySettings &settings)
{
    return core::HotkeyBinding(settings.keyCode(), settings.modifiers());
}

} // namespace

NotesAssembly::NotesAssembly(FeatureContext context)
    : FeatureAssembly(context)
    , m_hotkeySettings(std::make_unique<core::RecordedHotkeySettings>(
          context.services.hub.defaults, core::RecordedHotkeySettings::notesKeyPrefix,
          core::RecordedHotkeySettings::notesDefaultKeyCode, core::RecordedHotkeySettings::notesDefaultModifiers))
{
}

NotesAssembly::~NotesAssembly() = default;

std::vector<FeatureStep> NotesAssembly::launchSteps()
{
    return {{QStringLiteral("notes"), [this] { open(); }}};
}

std::vector<FeatureStep> NotesAssembly::teardownSteps()
{
    return {
        {QStringLiteral("notes shortcut"), [this] { releaseShortcut(); }},
        {QStringLiteral("notes draft"), [this] { flushDraft(); }},
    };
}

notes::NotesStore *NotesAssembly::store() const
{
    return m_notes ? m_notes->store.get() : nullptr;
}

// MARK: Steps

void NotesAssembly::open()
{
    AppServices &services = this->services();
    if (!services.openNotesDatabase)
        return;
    auto feature = std::make_unique<NotesFeature>();
    try {
        feature->database = services.openNotesDatabase();
    } catch (const std::exception &error) {
        clipboard::ClipboardLogger::bootstrap().error(
            QStringLiteral("notes subsystem init failed: %1").arg(QString::fromUtf8(error.what())));
        return;
    }
    if (!feature->database)
        return;
    const std::function<double()> now = services.now;
    feature->store = std::make_unique<notes::NotesStore>(feature->database, now(), now);
    // What the last run could not store (notes.db held, read-only or damaged
    // at its end) is stored first.
    if (const QString directory = notesDirectory(*feature); !directory.isEmpty())
        notes::NotesRecovery::applyKept(directory, *feature->store);
    notes::LiveNotesDraftLegacyMigration legacy(services.hub.defaults);
    // The draft's writes run on notes.db's own queue: another program holding
    // the file makes them wait there, never on the main thread.
    feature->drafts = std::make_unique<notes::NotesDraftStore>(
        std::make_unique<notes::DatabaseQueueNotesDraftWriting>(*feature->store, feature->database->queue(),
                                                                services.hub.mainQueue),
        std::make_unique<notes::MainQueueNotesDraftScheduling>(services.hub.mainQueue), legacy, draftDebounceSeconds, now);
    // So do the tab's lists, searches and row actions.
    feature->tabWork = std::make_unique<notes::DatabaseQueueNotesStoreWork>(*feature->store, feature->database->queue(),
                                                                            services.hub.mainQueue);
    feature->changes = std::make_unique<notes::NotesChangeQueue>(*feature->tabWork, services.hub.mainQueue);
    if (core::HotkeyRouter *router = shell().hotkeyRouter()) {
        feature->hotkey = std::make_unique<core::ClipboardHotkey>(
            bindingOf(*m_hotkeySettings), nullptr, nullptr, *router,
            weakly<NotesAssembly>([](NotesAssembly &self) { self.shortcutTriggered(); }));
        feature->hotkey->install();
    }
    m_notes = std::move(feature);
    if (m_notes->hotkey) {
        m_hotkeySettings->setOnChanged(weakly<NotesAssembly>([](NotesAssembly &self) { self.shortcutRebound(); }));
        recordShortcut();
    }
}

void NotesAssembly::releaseShortcut()
{
    // Before the router goes: a shortcut must not outlive it.
    if (m_notes)
        m_notes->hotkey.reset();
}

void NotesAssembly::flushDraft()
{
    if (!m_notes)
        return;
    // Nothing the person did is lost at quit: what notes.db does not take
    // within the wait is kept beside it for the next start.
    const QString directory = notesDirectory(*m_notes);
    if (directory.isEmpty()) {
        m_notes->drafts->flushAndWait(quitWaitSeconds);
        return;
    }
    notes::NotesRecovery::storeAtQuit(*m_notes->drafts, m_notes->changes->unstored(), *m_notes->store,
                                      m_notes->database->queue(), directory, quitWaitSeconds);
}

// MARK: What notes offer the shell

void NotesAssembly::addTabPages(hub::HubTabPanelInputs &inputs)
{
    // Without notes.db (or before the "notes" step) the tab shows the unavailable view.
    inputs.tabPages[hub::HubTab::Notes] = [alive = std::weak_ptr<void>(aliveToken()), this]() -> QWidget * {
        if (!alive.lock() || !m_notes)
            return nullptr;
        const std::function<double()> now = services().now;
        auto *view = new notes::NotesEntryView(
            {*m_notes->tabWork, *m_notes->changes, services().hub.mainQueue, *m_notes->drafts, {}, now,
             shell().textCheckSession(),
             [reader = &services().accessibilityReader] { return reader->reduceMotionEnabled(); }});
        // Ctrl+F while the tab shows puts the focus into the search field.
        followFindRequests(shell().hubPanelModel(), view, [view] { view->focusSearch(); });
        return view;
    };
}

void NotesAssembly::addSettings(settings::SettingsView &view)
{
    if (!m_notes || !m_notes->hotkey || !shell().moduleAvailability().isEnabled(hub::HubModule::Notes))
        return;
    SettingsFeature *settingsFeature = shell().settingsFeature();
    view.shortcutRecorders.push_back(settings::makeRecorderSetup(
        shortcutID(), QStringLiteral("Notes shortcut"), QStringLiteral("Open the panel on Notes"),
        QStringLiteral("Opens the panel on Notes."), m_hotkeySettings->keyCode(), m_hotkeySettings->modifiers(),
        weakly<NotesAssembly>([](NotesAssembly &self, quint16 keyCode, core::ModifierFlags modifiers) {
            self.m_hotkeySettings->setBinding(keyCode, modifiers);
        }),
        shell().liveBindings().takenCombinations(shortcutID()),
        settingsFeature ? settingsFeature->notesArrival.get() : nullptr));
}

void NotesAssembly::addModuleBindings(ModuleBindings &bindings)
{
    if (!m_notes || !m_notes->hotkey)
        return;
    bindings.hotkeys.push_back({hub::HubModule::Notes, shortcutID(),
                                weakly<NotesAssembly>([](NotesAssembly &self) {
                                    if (self.m_notes && self.m_notes->hotkey)
                                        self.m_notes->hotkey->install();
                                }),
                                weakly<NotesAssembly>([](NotesAssembly &self) {
                                    if (self.m_notes && self.m_notes->hotkey)
                                        self.m_notes->hotkey->uninstall();
                                }),
                                weakly<NotesAssembly>([](NotesAssembly &self) { self.recordShortcut(); })});
}

void NotesAssembly::shortcutTriggered()
{
    SettingsFeature *settingsFeature = shell().settingsFeature();
    // A chord pressed to be recorded as a shortcut must not act.
    if (settingsFeature && settingsFeature->recording.isRecording())
        return;
    if (settingsFeature && settingsFeature->notesArrival)
        settingsFeature->notesArrival->noteTriggered();
    shell().showTab(hub::HubTab::Notes);
}

void NotesAssembly::recordShortcut()
{
    if (!m_notes || !m_notes->hotkey || !shell().moduleAvailability().isEnabled(hub::HubModule::Notes))
        return;
    const core::HotkeyBinding binding = bindingOf(*m_hotkeySettings);
    shell().shortcutCatalog().record(core::ShortcutCatalog::notesOpen(binding.displayString()));
    LiveBindingsStore &live = shell().liveBindings();
    live.install(shortcutID(), binding);
    live.writeShortcutSnapshotIfArmed();
}

void NotesAssembly::shortcutRebound()
{
    if (!m_notes || !m_notes->hotkey)
        return;
    m_notes->hotkey->setBinding(bindingOf(*m_hotkeySettings));
    recordShortcut();
}

} // namespace ferrick::app

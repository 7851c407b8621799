#include "FerrickApp/notes/NotesAssembly.h"

#include "FerrickApp/notes/NotesOpeningPage.h"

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
#include "FerrickNotes/NotesText.h"
#include "Platform/database/DatabaseError.h"
#include "Platform/database/DatabaseQueue.h"
#include "Platform/UserNotificationCenter.h"
#include "FerrickSettings/SettingsView.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <mutex>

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

/// One opening of notes.db off the main thread. The assembly drops it when
/// it goes; the worker then hands nothing back.
struct NotesAssembly::Attempt {
    std::mutex mutex;
    bool abandoned = false;
};

NotesAssembly::~NotesAssembly()
{
    // An opening still under way hands nothing back to an assembly gone.
    if (m_attempt) {
        const std::lock_guard lock(m_attempt->mutex);
        m_attempt->abandoned = true;
    }
}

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
    m_opening = NotesOpening::opening();
    m_openingChanged.emit();
    startOpening();
}

void NotesAssembly::startOpening()
{
    AppServices &services = this->services();
    m_retry.reset();
    AppServices::NotesDatabaseOpening opening;
    try {
        opening = services.openNotesDatabase();
    } catch (const std::exception &) {
        openingFailed(std::current_exception());
        return;
    }
    m_folder = opening.folder;
    auto attempt = std::make_shared<Attempt>();
    m_attempt = attempt;
    platform::MainQueue &mainQueue = services.hub.mainQueue;
    const std::function<double()> now = services.now;
    const bool inPlace = !services.runInBackground;
    auto handBack = [attempt, &mainQueue, inPlace, done = weakly<NotesAssembly>([](NotesAssembly &self,
                                                                                       std::shared_ptr<NotesFeature> feature,
                                                                                       std::exception_ptr failure) {
                         if (feature)
                             self.opened(std::make_unique<NotesFeature>(std::move(*feature)));
                         else
                             self.openingFailed(failure);
                     })](std::shared_ptr<NotesFeature> feature, std::exception_ptr failure) {
        if (inPlace) {
            done(std::move(feature), failure);
            return;
        }
        // Under the lock: the assembly, and the queue with it, stay while the answer is posted.
        const std::lock_guard lock(attempt->mutex);
        if (!attempt->abandoned)
            mainQueue.post([done, feature = std::move(feature), failure]() mutable { done(std::move(feature), failure); });
    };
    auto work = [open = std::move(opening.open), now, handBack]() mutable {
        auto feature = std::make_shared<NotesFeature>();
        try {
            feature->database = open();
            if (!feature->database)
                throw std::runtime_error("no notes database");
            feature->store = std::make_unique<notes::NotesStore>(feature->database, now(), now);
            // What the last run could not store (notes.db held, read-only or
            // damaged at its end) is stored first.
            if (const QString path = feature->database->queue().path(); !path.isEmpty())
                notes::NotesRecovery::applyKept(QFileInfo(path).absolutePath(), *feature->store, now());
        } catch (const std::exception &) {
            handBack(nullptr, std::current_exception());
            return;
        }
        handBack(std::move(feature), nullptr);
    };
    if (inPlace)
        work();
    else
        services.runInBackground(std::move(work));
}

void NotesAssembly::openingFailed(std::exception_ptr failure)
{
    m_attempt.reset();
    const bool busy = platform::DatabaseError::isBusy(failure);
    NotesOpening state = NotesOpening::failed(failure, m_folder);
    // Logged once while it stays so.
    if (!m_opening || m_opening->stage == NotesOpening::Stage::Opening || m_opening->stage != state.stage) {
        QString cause;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            cause = QString::fromUtf8(error.what());
        } catch (...) {
            cause = QStringLiteral("unknown error");
        }
        clipboard::ClipboardLogger::bootstrap().error(QStringLiteral("notes subsystem init failed: %1").arg(cause));
    }
    m_opening = std::move(state);
    m_openingChanged.emit();
    // Tried again as the tab's changes are: every second while another
    // program holds the file, after a growing pause when it refuses.
    const double pause = busy ? busyRetrySeconds : m_nextRetrySeconds;
    if (!busy)
        m_nextRetrySeconds = std::min(m_nextRetrySeconds * 2, maxRetrySeconds);
    m_retry = platform::ScheduledTask(services().hub.mainQueue,
                                      services().hub.mainQueue.postAfter(pause, weakly<NotesAssembly>([](NotesAssembly &self) {
                                          if (self.m_opening && !self.m_attempt && !self.m_endingNow)
                                              self.startOpening();
                                      })));
}

void NotesAssembly::opened(std::unique_ptr<NotesFeature> feature)
{
    m_attempt.reset();
    m_retry.reset();
    // Opened while Ondrel ends: its shortcut's router may be gone already.
    if (m_endingNow)
        return;
    if (m_opening && m_opening->stage != NotesOpening::Stage::Opening)
        clipboard::ClipboardLogger::bootstrap().notice(QStringLiteral("notes.db is open now"));
    install(std::move(feature));
    m_opening.reset();
    m_openingChanged.emit();
}

void NotesAssembly::install(std::unique_ptr<NotesFeature> feature)
{
    AppServices &services = this->services();
    const std::function<double()> now = services.now;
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
        // Notes may open after the module runtime applied a switched-off module.
        if (shell().moduleAvailability().isEnabled(hub::HubModule::Notes))
            feature->hotkey->install();
    }
    m_notes = std::move(feature);
    if (services.atUnplannedEnd)
        m_unplannedEnd = services.atUnplannedEnd(weakly<NotesAssembly>([](NotesAssembly &self) { self.flushDraft(); }));
    if (m_notes->hotkey) {
        m_hotkeySettings->setOnChanged(weakly<NotesAssembly>([](NotesAssembly &self) { self.shortcutRebound(); }));
        recordShortcut();
    }
}

void NotesAssembly::releaseShortcut()
{
    m_endingNow = true;
    m_retry.reset();
    // Before the router goes: a shortcut must not outlive it.
    if (m_notes)
        m_notes->hotkey.reset();
}

void NotesAssembly::flushDraft()
{
    m_unplannedEnd.reset();
    if (!m_notes)
        return;
    // Nothing the person did is lost at quit: what notes.db does not take
    // within the wait is kept beside it for the next start.
    const QString directory = notesDirectory(*m_notes);
    if (directory.isEmpty()) {
        m_notes->drafts->flushAndWait(quitWaitSeconds);
        return;
    }
    const notes::NotesRecovery::QuitOutcome outcome = notes::NotesRecovery::storeAtQuit(
        *m_notes->drafts, m_notes->changes->unstored(), *m_notes->store, m_notes->database->queue(), directory,
        quitWaitSeconds);
    if (!outcome.lost())
        return;
    QString text;
    for (const notes::NoteDraftWrite &write : outcome.unstored.drafts)
        text = notes::NotesText::trimmed(write.kind == notes::NoteDraftWrite::Kind::Insert ? write.inserted.text : write.draft);
    tellUnkept(outcome.problem, text, outcome.unstored.changes.size());
}

void NotesAssembly::tellUnkept(const QString &problem, const QString &text, std::size_t changes)
{
    platform::UserNotificationCenter *center = services().userNotifications;
    if (!center)
        return;
    // The text itself goes with it, so the words can still be read and copied.
    constexpr qsizetype shownCharacters = 600;
    QString body = QStringLiteral("notes.db did not take them before Ondrel ended, and they could not be kept "
                                  "beside it (%1).")
                       .arg(problem);
    if (!text.isEmpty())
        body += QStringLiteral(" The note: \u201c%1\u201d").arg(text.size() > shownCharacters ? text.left(shownCharacters) + QStringLiteral("\u2026") : text);
    if (changes > 0)
        body += changes == 1 ? QStringLiteral(" One change to your notes is lost.")
                             : QStringLiteral(" %1 changes to your notes are lost.").arg(changes);
    platform::UserNotificationRequest request;
    request.identifier = unkeptNotificationID();
    request.content.title = QStringLiteral("Your last notes could not be saved");
    request.content.body = body;
    request.content.sound = platform::UserNotificationSound::standard();
    request.content.reportsClick = false;
    center->add(request);
}

// MARK: What notes offer the shell

void NotesAssembly::addTabPages(hub::HubTabPanelInputs &inputs)
{
    const std::weak_ptr<void> alive = aliveToken();
    const auto makeTab = [alive, this]() -> QWidget * {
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
    // Without notes.db (or before the "notes" step) the tab shows the unavailable
    // view; while it is being opened, what stops it, until it opens.
    inputs.tabPages[hub::HubTab::Notes] = [alive, this, makeTab]() -> QWidget * {
        if (!alive.lock())
            return nullptr;
        if (m_notes || !m_opening)
            return makeTab();
        return new NotesOpeningPage(
            {[alive, this]() -> std::optional<NotesOpening> {
                 if (!alive.lock())
                     return NotesOpening::opening();
                 return m_opening;
             },
             [alive, this](std::function<void()> changed) -> core::Subscription {
                 if (!alive.lock())
                     return {};
                 return m_openingChanged.connect(std::move(changed));
             },
             makeTab});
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
    // Also while notes.db is still opening: the shortcut comes with it.
    if (!services().openNotesDatabase || !shell().hotkeyRouter())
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

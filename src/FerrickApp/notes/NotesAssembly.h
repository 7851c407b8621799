#pragma once

#include "FerrickApp/notes/NotesOpening.h"
#include "FerrickApp/shell/FeatureAssembly.h"
#include "FerrickCoreTypes/Signal.h"
#include "Platform/MainQueue.h"

#include <exception>
#include <memory>
#include <optional>

namespace ferrick::core {
class RecordedHotkeySettings;
}
namespace ferrick::notes {
class NotesStore;
}

namespace ferrick::app {

struct NotesFeature;

/// Notes in the running application: notes.db, the notes store and the
/// autosaving draft store, the Notes tab and the notes shortcut
/// ("notes.open", Alt+Super+N). notes.db is opened off the main thread (it
/// may wait seconds for another program's lock); until it is open there is
/// no store, no draft store and no shortcut, and the tab says what stops it
/// and what to do. A file held by another program is tried again every
/// second, one refused otherwise after a pause that grows, so a file let go
/// or put right is used without a restart. Its launch step is "notes"; its
/// teardown steps "notes shortcut" and "notes draft" (the draft is written
/// before Ondrel ends; what notes.db does not take is kept beside it, and when
/// even that fails the person is told before Ondrel ends). An end without a
/// quit (the display gone) stores them the same way first.
class NotesAssembly final : public FeatureAssembly
{
public:
    static QString shortcutID() { return QStringLiteral("notes.open"); }
    /// The notification that tells the person a quit could not keep their notes.
    static QString unkeptNotificationID() { return QStringLiteral("app.ferrick.notes.unkept"); }

    explicit NotesAssembly(FeatureContext context);
    ~NotesAssembly() override;

    std::vector<FeatureStep> launchSteps() override;
    std::vector<FeatureStep> teardownSteps() override;
    void addTabPages(hub::HubTabPanelInputs &inputs) override;
    void addSettings(settings::SettingsView &view) override;
    void addModuleBindings(ModuleBindings &bindings) override;

    /// Null when notes.db could not be opened (or before the "notes" step).
    notes::NotesStore *store() const;
    /// Where opening notes.db stands while it is not open; none once open
    /// (and without notes: no notes.db to open).
    std::optional<NotesOpening> opening() const { return m_opening; }
    /// Pauses before trying notes.db again.
    static constexpr double busyRetrySeconds = 1.0;
    static constexpr double firstRetrySeconds = 2.0;
    static constexpr double maxRetrySeconds = 30.0;
    /// The person's notes binding.
    core::RecordedHotkeySettings *hotkeySettings() const { return m_hotkeySettings.get(); }
    /// The notes shortcut was pressed: the panel opens on the Notes tab.
    void shortcutTriggered();

private:
    struct Attempt;
    void open();
    /// Opens notes.db off the main thread (in place where the services run no background work).
    void startOpening();
    void opened(std::unique_ptr<NotesFeature> feature);
    void openingFailed(std::exception_ptr failure);
    /// Makes the draft store, the tab's work and the shortcut over an open notes.db.
    void install(std::unique_ptr<NotesFeature> feature);
    /// The quit could not keep what notes.db did not take: the person hears it now.
    void tellUnkept(const QString &problem, const QString &text, std::size_t changes);
    void releaseShortcut();
    void flushDraft();
    void recordShortcut();
    void shortcutRebound();

    /// The person's notes binding; built with the assembly, like every settings object.
    std::unique_ptr<core::RecordedHotkeySettings> m_hotkeySettings;
    std::unique_ptr<NotesFeature> m_notes;
    std::optional<NotesOpening> m_opening;
    core::Signal<> m_openingChanged;
    platform::ScheduledTask m_retry;
    double m_nextRetrySeconds = firstRetrySeconds;
    /// Teardown has begun: nothing opens any more.
    bool m_endingNow = false;
    /// The folder notes.db is opened in (for the tab's advice).
    QString m_folder;
    /// The opening under way off the main thread; told to drop its result when the assembly goes.
    std::shared_ptr<Attempt> m_attempt;
    /// Stores the typing and the changes waiting should Ondrel end without a
    /// quit (the display went away, as at a logout), as the teardown would.
    std::shared_ptr<void> m_unplannedEnd;
};

} // namespace ferrick::app

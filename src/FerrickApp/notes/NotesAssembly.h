#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"

#include <memory>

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
/// ("notes.open", Alt+Super+N). When notes.db cannot be opened the failure is
/// logged and there is no store, no draft store and no shortcut; the tab shows
/// its unavailable view. Its launch step is "notes"; its teardown steps
/// "notes shortcut" and "notes draft" (the draft is written before Ondrel ends).
class NotesAssembly final : public FeatureAssembly
{
public:
    static QString shortcutID() { return QStringLiteral("notes.open"); }

    explicit NotesAssembly(FeatureContext context);
    ~NotesAssembly() override;

    std::vector<FeatureStep> launchSteps() override;
    std::vector<FeatureStep> teardownSteps() override;
    void addTabPages(hub::HubTabPanelInputs &inputs) override;
    void addSettings(settings::SettingsView &view) override;
    void addModuleBindings(ModuleBindings &bindings) override;

    /// Null when notes.db could not be opened (or before the "notes" step).
    notes::NotesStore *store() const;
    /// The person's notes binding.
    core::RecordedHotkeySettings *hotkeySettings() const { return m_hotkeySettings.get(); }
    /// The notes shortcut was pressed: the panel opens on the Notes tab.
    void shortcutTriggered();

private:
    void open();
    void releaseShortcut();
    void flushDraft();
    void recordShortcut();
    void shortcutRebound();

    /// The person's notes binding; built with the assembly, like every settings object.
    std::unique_ptr<core::RecordedHotkeySettings> m_hotkeySettings;
    std::unique_ptr<NotesFeature> m_notes;
};

} // namespace ferrick::app

#pragma once

#include "FerrickHub/HubFindSources.h"
#include "FerrickHub/HubPanelFeatures.h"
#include "FerrickHub/HubTab.h"
#include "FerrickHub/SettingsSection.h"

#include "FerrickCoreTypes/Signal.h"

namespace ferrick::hub {

class HubMenuSearch;
class ModuleAvailabilityStore;

/// Why the hub panel is being opened.
enum class HubOpenTrigger {
    Toggle,     ///< a click on the notch, a hover open or a shortcut that toggles the panel
    SpringLoad, ///< files dragged and held over the notch
};

/// What the expanded hub shows: the selected tab (seen through the features
/// that exist and the switched-off modules), the last tab the user chose, the
/// settings page flag and the find counter. One per process, created by the
/// composition root; nothing of it is persisted. Main thread only.
class HubPanelModel final
{
public:
    /// `menuSearch` may be null (no menu search exists); it must outlive the model.
    explicit HubPanelModel(HubPanelFeatures features, HubMenuSearch *menuSearch = nullptr);
    ~HubPanelModel();
    HubPanelModel(const HubPanelModel &) = delete;
    HubPanelModel &operator=(const HubPanelModel &) = delete;

    const HubPanelFeatures &features() const { return m_features; }

    /// The store of switched-off modules; until it is set every present tab
    /// counts as available. Its writes are passed on to this model's observers.
    ModuleAvailabilityStore *moduleAvailability() const { return m_availability; }
    void setModuleAvailability(ModuleAvailabilityStore *store);
    HubMenuSearch *menuSearch() const { return m_menuSearch; }

    /// The stored selection passed through availableTab: a tab whose module
    /// is off (or absent) reads as the overview; the stored value stays, so
    /// the tab comes back when its module is switched on again.
    HubTab selectedTab() const { return availableTab(m_selectedTab); }
    /// The tab that may be shown in place of `tab`.
    HubTab availableTab(HubTab tab) const;
    /// The user chose a tab: closes the menu search when the visible tab
    /// changes, stores the choice and records it as the last explicit tab.
    void selectTab(HubTab tab);
    /// Picks the tab when the panel is about to open: the shelf on a
    /// spring-loaded open or after the shelf changed (while its module is
    /// on), otherwise the last explicit tab. The last explicit tab stays.
    void autoOpenTab(HubOpenTrigger trigger, bool shelfChangedSinceLastClose, bool shelfModuleEnabled);

    HubTab lastExplicitTab() const { return m_lastExplicitTab; }
    void setLastExplicitTab(HubTab tab);
    bool showsShortcutsAndSettings() const { return m_showsSettings; }
    void setShowsShortcutsAndSettings(bool shows);
    /// The settings section in view: General at every launch and again
    /// whenever the panel leaves the screen.
    SettingsSection settingsSection() const { return m_settingsSection; }
    /// Notifies only on a real change.
    void setSettingsSection(SettingsSection section);
    /// Shows the settings page on `section` (the status menu's Settings item).
    void openSettings(SettingsSection section);
    int findRequest() const { return m_findRequest; }

    /// Ctrl+F: raises the find counter when the visible tab searches itself
    /// (notes, clipboard); false on other tabs and on the settings page.
    bool requestFind();
    /// Opens the menu search; false on the settings page, on the notes and
    /// clipboard tabs and when no menu search exists.
    bool openMenuSearch();
    /// The panel left the screen: the menu search is reset and the settings
    /// page turned off (back on General), so the next opening shows a tab.
    void panelDisappeared();

    HubFindSources &findSources() { return m_findSources; }

    /// Called after every change of what the panel shows (also after every
    /// write to the availability store).
    [[nodiscard]] core::Subscription observe(std::function<void()> handler)
    {
        return m_changed.connect(std::move(handler));
    }

private:
    void storeSelection(HubTab chosen);

    HubPanelFeatures m_features;
    HubMenuSearch *m_menuSearch;
    ModuleAvailabilityStore *m_availability = nullptr;
    core::Subscription m_availabilitySubscription;
    HubTab m_selectedTab = HubTab::Overview;
    HubTab m_lastExplicitTab = HubTab::Overview;
    bool m_showsSettings = false;
    SettingsSection m_settingsSection = SettingsSection::General;
    int m_findRequest = 0;
    HubFindSources m_findSources;
    core::Signal<> m_changed;
};

} // namespace ferrick::hub

/*
 * Keeps the state the hub panel shows and signals observers when it changes. A chosen tab passes
 * through availableTab before it is stored, and the stored tab passes through it again on each
 * read, so a module switched off later hides its tab without losing the selection. Most setters
 * return early on an equal value, which spares observers needless rebuilds.
 */
#include "FerrickHub/HubPanelModel.h"

#include "FerrickHub/HubMenuSearch.h"
#include "FerrickHub/ModuleAvailabilityStore.h"

namespace ferrick::hub {

HubPanelModel::HubPanelModel(HubPanelFeatures features, HubMenuSearch *menuSearch)
    : m_features(std::move(features))
    , m_menuSearch(menuSearch)
{
}

HubPanelModel::~HubPanelModel() = default;

void HubPanelModel::setModuleAvailability(ModuleAvailabilityStore *store)
{
    if (m_availability == store)
        return;
    m_availability = store;
    // A write to the store can change what selectedTab returns although no field here changed, so
    // it is passed on as a change of this model.
    m_availabilitySubscription = store ? store->observe([this] { m_changed.emit(); }) : core::Subscription();
    m_changed.emit();
}

HubTab HubPanelModel::availableTab(HubTab tab) const
{
    if (!HubTabs::isPresent(tab, m_features))
        return HubTab::Overview;
    const auto owner = HubTabs::module(tab);
    if (!owner || !m_availability)
        return tab;
    return m_availability->off().count(*owner) != 0 ? HubTab::Overview : tab;
}

void HubPanelModel::storeSelection(HubTab chosen)
{
    // Compares with the visible tab and must run before the assignment below, which changes it.
    // With Notes stored but its module off, choosing Overview leaves the search alone, yet still
    // replaces the stored Notes and notifies.
    if (chosen != selectedTab() && m_menuSearch)
        m_menuSearch->close();
    if (chosen != m_selectedTab) {
        m_selectedTab = chosen;
        m_changed.emit();
    }
}

void HubPanelModel::selectTab(HubTab tab)
{
    storeSelection(availableTab(tab));
    // Reads the result back, so choosing an unavailable tab records Overview as the last explicit
    // tab.
    setLastExplicitTab(selectedTab());
}

void HubPanelModel::autoOpenTab(HubOpenTrigger trigger, bool shelfChangedSinceLastClose, bool shelfModuleEnabled)
{
    const bool shelf = shelfModuleEnabled && (trigger == HubOpenTrigger::SpringLoad || shelfChangedSinceLastClose);
    storeSelection(availableTab(shelf ? HubTab::Shelf : m_lastExplicitTab));
}

void HubPanelModel::setLastExplicitTab(HubTab tab)
{
    if (m_lastExplicitTab == tab)
        return;
    m_lastExplicitTab = tab;
    m_changed.emit();
}

void HubPanelModel::setShowsShortcutsAndSettings(bool shows)
{
    if (m_showsSettings == shows)
        return;
    m_showsSettings = shows;
    m_changed.emit();
}

void HubPanelModel::setSettingsSection(SettingsSection section)
{
    if (m_settingsSection == section)
        return;
    m_settingsSection = section;
    m_changed.emit();
}

void HubPanelModel::openSettings(SettingsSection section)
{
    if (m_settingsSection == section && m_showsSettings)
        return;
    m_settingsSection = section;
    // Both fields are set before the single signal, so observers do not see the page with the old
    // section.
    m_showsSettings = true;
    m_changed.emit();
}

bool HubPanelModel::requestFind()
{
    if (m_showsSettings)
        return false;
    const HubTab visible = selectedTab();
    if (visible != HubTab::Notes && visible != HubTab::Clipboard)
        return false;
    // A counter makes a repeated request on the same tab visible as a new value.
    ++m_findRequest;
    m_changed.emit();
    return true;
}

bool HubPanelModel::openMenuSearch()
{
    if (m_showsSettings || !m_menuSearch)
        return false;
    const HubTab visible = selectedTab();
    if (visible == HubTab::Notes || visible == HubTab::Clipboard)
        return false;
    m_menuSearch->open();
    m_changed.emit();
    return true;
}

void HubPanelModel::panelDisappeared()
{
    if (m_menuSearch)
        m_menuSearch->reset();
    setSettingsSection(SettingsSection::General);
    setShowsShortcutsAndSettings(false);
}

} // namespace ferrick::hub

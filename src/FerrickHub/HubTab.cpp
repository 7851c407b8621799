/*
 * Stateless lookups that tie each tab to its icon, owning module and title, and decide which tabs
 * exist and which are shown. Presence depends on the features of the program, visibility also on
 * the modules switched off; visibleTabs combines the two and relies on the module lookup for both.
 */
#include "FerrickHub/HubTab.h"

namespace ferrick::hub {

QString HubTabs::icon(HubTab tab)
{
    switch (tab) {
    case HubTab::Overview:
        return QStringLiteral("square.grid.2x2");
    case HubTab::Focus:
        return QStringLiteral("timer");
    case HubTab::Notes:
        return QStringLiteral("note.text");
    case HubTab::Dictation:
        return QStringLiteral("mic");
    case HubTab::Clipboard:
        return QStringLiteral("doc.on.clipboard");
    case HubTab::Media:
        return QStringLiteral("play.circle");
    case HubTab::Audio:
        return QStringLiteral("hifispeaker");
    case HubTab::Shelf:
        return QStringLiteral("tray.and.arrow.down");
    case HubTab::Keyboard:
        return QStringLiteral("keyboard");
    case HubTab::Previews:
        return QStringLiteral("dock.rectangle");
    case HubTab::Permissions:
        return QStringLiteral("lock.shield");
    }
    // Reached only by a value outside the enumeration, as every tab returns above.
    return {};
}

std::optional<HubModule> HubTabs::module(HubTab tab)
{
    switch (tab) {
    case HubTab::Overview:
    case HubTab::Permissions:
        // No owner means that switching modules off cannot hide these two tabs.
        return std::nullopt;
    case HubTab::Focus:
        return HubModule::Focus;
    case HubTab::Notes:
        return HubModule::Notes;
    case HubTab::Dictation:
        return HubModule::Dictation;
    case HubTab::Clipboard:
        return HubModule::Clipboard;
    case HubTab::Media:
        return HubModule::Media;
    case HubTab::Audio:
        return HubModule::Audio;
    case HubTab::Shelf:
        return HubModule::Shelf;
    case HubTab::Keyboard:
        return HubModule::Keyboard;
    case HubTab::Previews:
        return HubModule::Previews;
    }
    return std::nullopt;
}

QString HubTabs::title(HubTab tab)
{
    return core::rawValue(tab);
}

bool HubTabs::isPresent(HubTab tab, const HubPanelFeatures &features)
{
    if (tab == HubTab::Overview)
        return true;
    if (tab == HubTab::Permissions)
        return features.permissions;
    // The two tabs without a module have returned above, so the optional holds a value here. A new
    // tab without a module needs its own branch before this line.
    return features.has(*module(tab));
}

std::vector<HubTab> ModuleVisibility::visibleTabs(const HubModuleSet &off, const HubPanelFeatures &features)
{
    std::vector<HubTab> result;
    // The order of the result is that of the EnumTraits cases. With the modules Focus and Notes,
    // permissions present and Notes off, it is Overview, Focus, Permissions.
    for (HubTab tab : core::allCases<HubTab>()) {
        if (!HubTabs::isPresent(tab, features))
            continue;
        const auto owner = HubTabs::module(tab);
        if (!owner || off.count(*owner) == 0)
            result.push_back(tab);
    }
    return result;
}

std::optional<char> HubTabCommandNumbers::commandNumber(int position)
{
    if (position >= 0 && position <= 8)
        return char('1' + position);
    // Position 9 needs its own case: position 3 gives '1' + 3 = '4', but '1' + 9 would pass beyond
    // the digits.
    if (position == 9)
        return '0';
    return std::nullopt;
}

} // namespace ferrick::hub

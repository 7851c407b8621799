#pragma once

#include "FerrickHub/HubModule.h"
#include "FerrickHub/HubPanelFeatures.h"

#include "FerrickCore/EnumTraits.h"

#include <QString>

#include <optional>
#include <vector>

namespace ferrick::hub {

/// The pages of the hub panel, in strip order. The raw value ("Overview" …
/// "Permissions") is also the title wherever one is shown or spoken.
enum class HubTab { Overview, Focus, Notes, Dictation, Clipboard, Media, Audio, Shelf, Keyboard, Previews, Permissions };

namespace HubTabs {
/// The tab's system symbol name.
QString icon(HubTab tab);
/// The module that owns the tab; none for the overview and permissions.
std::optional<HubModule> module(HubTab tab);
/// The tab's title (its raw value).
QString title(HubTab tab);
/// Whether the tab exists in this program: the overview always, permissions
/// when the permissions feature exists, every other tab when its module does.
bool isPresent(HubTab tab, const HubPanelFeatures &features);
} // namespace HubTabs

/// Which tabs the strip shows.
namespace ModuleVisibility {
/// In tab order: every present tab whose module is none or not switched off.
std::vector<HubTab> visibleTabs(const HubModuleSet &off, const HubPanelFeatures &features);
} // namespace ModuleVisibility

/// The keyboard digit of a position in the visible tab row.
namespace HubTabCommandNumbers {
/// Positions 0…8 give '1'…'9', position 9 gives '0', every other position none.
std::optional<char> commandNumber(int position);
} // namespace HubTabCommandNumbers

} // namespace ferrick::hub

namespace ferrick::core {
template<>
struct EnumTraits<hub::HubTab> {
    using E = hub::HubTab;
    static constexpr std::array cases = {
        EnumCase<E>{E::Overview, u"Overview"},       EnumCase<E>{E::Focus, u"Focus"},
        EnumCase<E>{E::Notes, u"Notes"},             EnumCase<E>{E::Dictation, u"Dictation"},
        EnumCase<E>{E::Clipboard, u"Clipboard"},     EnumCase<E>{E::Media, u"Media"},
        EnumCase<E>{E::Audio, u"Audio"},             EnumCase<E>{E::Shelf, u"Shelf"},
        EnumCase<E>{E::Keyboard, u"Keyboard"},       EnumCase<E>{E::Previews, u"Previews"},
        EnumCase<E>{E::Permissions, u"Permissions"},
    };
};
} // namespace ferrick::core

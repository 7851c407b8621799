#pragma once

#include "FerrickCore/EnumTraits.h"

#include <set>

namespace ferrick::hub {

/// The user-facing modules of the hub, each matching the hub tab of the same
/// name. Raw values equal the case names ("focus" … "previews"); built from a
/// raw value by exact match only.
enum class HubModule { Focus, Notes, Dictation, Clipboard, Media, Audio, Shelf, Keyboard, Previews };

/// A set of modules, iterated in declaration order.
using HubModuleSet = std::set<HubModule>;

/// All nine modules.
inline HubModuleSet allHubModules()
{
    return {HubModule::Focus,  HubModule::Notes, HubModule::Dictation, HubModule::Clipboard, HubModule::Media,
            HubModule::Audio,  HubModule::Shelf, HubModule::Keyboard,  HubModule::Previews};
}

} // namespace ferrick::hub

namespace ferrick::core {
template<>
struct EnumTraits<hub::HubModule> {
    using E = hub::HubModule;
    static constexpr std::array cases = {
        EnumCase<E>{E::Focus, u"focus"},         EnumCase<E>{E::Notes, u"notes"},
        EnumCase<E>{E::Dictation, u"dictation"}, EnumCase<E>{E::Clipboard, u"clipboard"},
        EnumCase<E>{E::Media, u"media"},         EnumCase<E>{E::Audio, u"audio"},
        EnumCase<E>{E::Shelf, u"shelf"},         EnumCase<E>{E::Keyboard, u"keyboard"},
        EnumCase<E>{E::Previews, u"previews"},
    };
};
} // namespace ferrick::core

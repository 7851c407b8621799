#pragma once

#include "FerrickCore/EnumTraits.h"

namespace ferrick::core {

/// The state of a hub surface. The raw values are the case names, for logs and
/// test snapshots.
enum class HubPresentationState {
    Hidden,
    Compact,
    Expanded,
};

template<>
struct EnumTraits<HubPresentationState> {
    static constexpr std::array cases = {
        EnumCase<HubPresentationState>{HubPresentationState::Hidden, u"hidden"},
        EnumCase<HubPresentationState>{HubPresentationState::Compact, u"compact"},
        EnumCase<HubPresentationState>{HubPresentationState::Expanded, u"expanded"},
    };
};

/// False for hidden, true for compact and expanded.
constexpr bool isVisible(HubPresentationState state)
{
    return state != HubPresentationState::Hidden;
}

} // namespace ferrick::core

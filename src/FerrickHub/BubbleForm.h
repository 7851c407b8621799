#pragma once

#include "FerrickCore/EnumTraits.h"

namespace ferrick::hub {

/// The bubble's two forms: a tab on the screen edge that grows into a strip
/// (edgeNotch), or a round button at the edge (button).
enum class BubbleForm { EdgeNotch, Button };

} // namespace ferrick::hub

namespace ferrick::core {
template<>
struct EnumTraits<hub::BubbleForm> {
    using E = hub::BubbleForm;
    static constexpr std::array cases = {
        EnumCase<E>{E::EdgeNotch, u"edgeNotch"},
        EnumCase<E>{E::Button, u"button"},
    };
};
} // namespace ferrick::core

#pragma once

#include "FerrickCore/EnumTraits.h"
#include "FerrickCore/HubSurfaceID.h"

namespace ferrick::hub {

/// The user's surface choice; built from a raw value by exact match only.
enum class HubSurfacePreference { Auto, ForceNotch, ForceBubble };

/// The kind of surface to build for a display.
namespace HubSurfaceSelection {
constexpr core::HubSurfaceID choose(bool hasPhysicalNotch, HubSurfacePreference preference)
{
    switch (preference) {
    case HubSurfacePreference::ForceNotch:
        return core::HubSurfaceID::Notch;
    case HubSurfacePreference::ForceBubble:
        return core::HubSurfaceID::FloatingIsland;
    case HubSurfacePreference::Auto:
        break;
    }
    return hasPhysicalNotch ? core::HubSurfaceID::Notch : core::HubSurfaceID::FloatingIsland;
}
} // namespace HubSurfaceSelection

} // namespace ferrick::hub

namespace ferrick::core {
template<>
struct EnumTraits<hub::HubSurfacePreference> {
    using E = hub::HubSurfacePreference;
    static constexpr std::array cases = {
        EnumCase<E>{E::Auto, u"auto"},
        EnumCase<E>{E::ForceNotch, u"forceNotch"},
        EnumCase<E>{E::ForceBubble, u"forceBubble"},
    };
};
} // namespace ferrick::core

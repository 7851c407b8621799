#pragma once

#include "FerrickCore/EnumTraits.h"

#include <QJsonValue>

#include <optional>

namespace ferrick::core {

/// The kinds of hub surface. Only Notch (the notch panel) and FloatingIsland
/// (the bubble with its side-notch form) have surfaces in this program. Coded
/// as the raw value, a single string.
enum class HubSurfaceID {
    Notch,
    MenubarExtra,
    FloatingIsland,
    TouchOverlay,
};

template<>
struct EnumTraits<HubSurfaceID> {
    static constexpr std::array cases = {
        EnumCase<HubSurfaceID>{HubSurfaceID::Notch, u"notch"},
        EnumCase<HubSurfaceID>{HubSurfaceID::MenubarExtra, u"menubarExtra"},
        EnumCase<HubSurfaceID>{HubSurfaceID::FloatingIsland, u"floatingIsland"},
        EnumCase<HubSurfaceID>{HubSurfaceID::TouchOverlay, u"touchOverlay"},
    };
};

inline QJsonValue toJson(HubSurfaceID id)
{
    return rawValue(id);
}

/// The kind coded in `value`; nothing unless it is a string equal to a raw value.
inline std::optional<HubSurfaceID> hubSurfaceIDFromJson(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return fromRaw<HubSurfaceID>(value.toString());
}

} // namespace ferrick::core

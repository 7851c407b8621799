#pragma once

#include "Platform/ScreenService.h"

#include <QList>

#include <optional>

namespace ferrick::hub {

/// Anything that carries an optional display number (a screen, a substitute in tests).
template<typename T>
concept DisplayHosting = requires(const T &t) {
    { displayNumberOf(t) } -> std::convertible_to<std::optional<quint32>>;
};

} // namespace ferrick::hub

namespace ferrick::platform {
/// A connected display always knows its number.
inline std::optional<quint32> displayNumberOf(const ScreenInfo &screen)
{
    return screen.displayNumber;
}
} // namespace ferrick::platform

namespace ferrick::hub {

/// Finds again the display a surface was mounted on.
namespace MountedScreenLocator {

/// The first screen, in list order, whose display number equals `displayID`;
/// none for a missing id or when nothing matches.
template<typename Screen>
    requires DisplayHosting<Screen>
std::optional<Screen> screen(std::optional<quint32> displayID, const QList<Screen> &screens)
{
    if (!displayID)
        return std::nullopt;
    for (const Screen &candidate : screens) {
        const std::optional<quint32> number = displayNumberOf(candidate);
        if (number && *number == *displayID)
            return candidate;
    }
    return std::nullopt;
}

} // namespace MountedScreenLocator
} // namespace ferrick::hub

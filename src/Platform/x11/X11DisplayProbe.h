#pragma once

#include <QByteArray>

namespace ferrick::platform {

/// What an X display offers that Ondrel's privacy stand-ins depend on.
struct X11DisplayCapabilities {
    bool reachable = false; ///< the display could be opened
    bool hasXTest = false;  ///< synthetic input
    bool hasRecord = false; ///< listening to input
    friend bool operator==(const X11DisplayCapabilities &, const X11DisplayCapabilities &) = default;
};

namespace X11DisplayProbe {
/// Opens `displayName` (the environment's DISPLAY when empty) on a connection
/// of its own, asks for the extensions and closes it; all false when the
/// display cannot be opened. Blocks for one round trip.
X11DisplayCapabilities probe(const QByteArray &displayName = {});
} // namespace X11DisplayProbe

} // namespace ferrick::platform

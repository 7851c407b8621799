#pragma once

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>

namespace ferrick::dock {

/// One window the switcher can raise. `frame` is in desktop coordinates
/// (the root window's: origin at the top left of the whole desktop, y down). `windowID` is the X window
/// id of the client.
struct SwitcherWindow {
    std::uint32_t windowID = 0;
    std::int32_t ownerPID = 0;
    std::optional<QString> bundleID;
    QString appName;
    /// Absent when the window has no name or only white space.
    std::optional<QString> title;
    QRectF frame;
    bool isOnScreen = false;
    bool appIsHidden = false;

    QString displayTitle() const { return title ? *title : appName; }
    bool operator==(const SwitcherWindow &) const = default;
};

} // namespace ferrick::dock

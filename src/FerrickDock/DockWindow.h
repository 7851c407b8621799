#pragma once

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>

namespace ferrick::dock {

/// One window of an application as the capture service lists it.
struct DockWindow {
    std::uint32_t windowID = 0;
    /// 0 when unknown.
    std::int32_t ownerPID = 0;
    /// The desktop-entry id of the application whose windows were listed.
    QString bundleID;
    std::optional<QString> title;
    QRectF frame;
    bool isOnScreen = false;

    bool operator==(const DockWindow &) const = default;
};

} // namespace ferrick::dock

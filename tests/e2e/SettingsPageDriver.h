#pragma once

// Drives the hub panel's settings page as a person does. Header-only: the
// gear's place comes from the end-to-end target's compile definitions.

#include "DesktopInput.h"
#include "DesktopWindows.h"

#include <QImage>
#include <QRect>

#include <chrono>
#include <optional>

namespace ferrick::e2e {

/// Clicks the gear of the open panel until the settings page shows; returns
/// where the panel is then (none: the page did not open within `timeout`).
/// The panel may still be growing into place when it is first mapped: a click
/// that lands before it settled is clicked again.
inline std::optional<QRect> openSettingsPage(DesktopWindows &windows, DesktopInput &input, const WindowInfo &panel,
                                             std::chrono::milliseconds timeout)
{
    using namespace std::chrono_literals;
    QRect area = panel.geometry;
    // The gear is the strip's second button from the right, in its top row.
    QImage tabs = windows.grab(area);
    const auto opened = [&] { return differingPixels(windows.grab(area), tabs) > 2000; };
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        // Where the panel is now (it may have grown since it was first seen).
        if (const auto now = windows.waitForWindow(
                [&](const WindowInfo &w) { return w.pid == panel.pid && w.isViewable && w.geometry.height() > 200; },
                5s);
            now && now->geometry != area) {
            area = now->geometry;
            tabs = windows.grab(area);
            continue;
        }
        input.clickAt(QPoint(area.right() - ONDREL_E2E_GEAR_FROM_RIGHT, area.top() + ONDREL_E2E_GEAR_FROM_TOP));
        if (windows.waitUntil(opened, 5s))
            return area;
    }
    return std::nullopt;
}

} // namespace ferrick::e2e

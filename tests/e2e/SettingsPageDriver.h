#pragma once

// Drives the hub panel's settings page as a person does. Header-only: the
// gear's place comes from the end-to-end target's compile definitions.

#include "AccessibleTree.h"
#include "DesktopInput.h"
#include "DesktopWindows.h"

#include <QImage>
#include <QRect>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include <sys/types.h>

namespace ferrick::e2e {

/// Clicks the gear of the open panel until the settings page shows; returns
/// where the panel is then (none: the page did not open within `timeout`).
/// The panel may still be growing into place or fading in when it is first
/// mapped: the gear is clicked once it is at rest, and again when the click
/// changed nothing. Returns once the page has faded in and the panel has the
/// keyboard, so the arrow keys walk the page's sections from then on.
inline std::optional<QRect> openSettingsPage(DesktopWindows &windows, DesktopInput &input, const WindowInfo &panel,
                                             std::chrono::milliseconds timeout)
{
    using namespace std::chrono_literals;
    const auto end = std::chrono::steady_clock::now() + timeout;
    const auto left = [&] {
        return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()),
                        std::chrono::milliseconds(0));
    };
    const auto panelNow = [&] {
        return windows.waitForWindow(
            [&](const WindowInfo &w) { return w.pid == panel.pid && w.isViewable && w.geometry.height() > 200; },
            std::min(left(), std::chrono::milliseconds(5s)));
    };
    while (left() > 0ms) {
        // Where the panel is now (it may have grown since it was first seen), once its tab
        // strip stands still (a tab's own content may move on: a clock, a level meter).
        const std::optional<WindowInfo> now = panelNow();
        if (!now)
            continue;
        const QRect strip(now->geometry.topLeft(), QSize(now->geometry.width(), ONDREL_E2E_GEAR_FROM_TOP + 20));
        if (!windows.waitUntilStill(strip, std::min(left(), std::chrono::milliseconds(5s))))
            continue;
        if (const std::optional<WindowInfo> again = panelNow(); !again || again->geometry != now->geometry)
            continue;
        const QRect area = now->geometry;
        const QImage tabs = windows.grab(area);
        // The gear is the strip's second button from the right, in its top row.
        input.clickAt(QPoint(area.right() - ONDREL_E2E_GEAR_FROM_RIGHT, area.top() + ONDREL_E2E_GEAR_FROM_TOP));
        if (!windows.waitUntil([&] { return differingPixels(windows.grab(area), tabs) > 2000; },
                               std::min(left(), std::chrono::milliseconds(5s))))
            continue;
        if (windows.waitUntilStill(area, left()) && windows.waitForInputFocus(*now, left()))
            return area;
        return std::nullopt;
    }
    return std::nullopt;
}

/// Opens the hub panel of Ondrel (`pid`) with the clipboard's shortcut, so the
/// panel has the keyboard, and returns it once it has grown into place. The
/// shortcut is pressed again until the panel shows (it is taken a little
/// after launch).
inline std::optional<WindowInfo> openHubByKeyboard(DesktopWindows &windows, DesktopInput &input, pid_t pid,
                                                   std::chrono::milliseconds timeout)
{
    using namespace std::chrono_literals;
    const auto shown = [&](std::chrono::milliseconds wait) {
        return windows.waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, wait);
    };
    std::optional<WindowInfo> panel;
    for (int attempt = 0; attempt < 10 && !panel; ++attempt) {
        if (!input.pressChord(QStringLiteral("super+shift+v")))
            return std::nullopt;
        panel = shown(2s);
    }
    if (!panel)
        return std::nullopt;
    std::this_thread::sleep_for(500ms); // the panel grows into place
    return shown(timeout);
}

/// From the open hub panel: a click on the tab a screen reader names
/// "Previews"; true once the click is done and the page has faded in.
inline bool showPreviewsTab(AccessibleTree &tree, DesktopInput &input, std::chrono::milliseconds timeout)
{
    using namespace std::chrono_literals;
    const std::optional<AccessibleRef> tab = tree.waitFor(
        QStringLiteral("Previews"), timeout, [&](const AccessibleRef &ref) { return tree.name(ref) == u"Previews"; });
    const std::optional<QRect> place = tab ? tree.extents(*tab) : std::nullopt;
    if (!place || !input.clickAt(place->center()))
        return false;
    std::this_thread::sleep_for(300ms); // the page fades in
    return true;
}

} // namespace ferrick::e2e

#pragma once

namespace ferrick::core {

/// Stacking levels of our own windows (3 is the ordinary floating level). The
/// window layer maps a level to stacking: higher levels stay above lower ones.
namespace FKWindowLevel {

/// The hub surfaces' windows (notch panel, bubble, side-notch panel, tooltip).
inline constexpr int hub = 27;
/// The Dock preview and window-switcher panels.
inline constexpr int dockPreview = 27;
/// The permission flow's windows, one level above the hub.
inline constexpr int permissionSurface = 28;
/// The welcome window, at the ordinary floating level below the hub.
inline constexpr int welcome = 3;

/// 3 while the permission host shows the welcome flow, else 28.
constexpr int permissionHost(bool showingWelcome)
{
    return showingWelcome ? welcome : permissionSurface;
}

/// Levels above the normal one (0) keep a window above ordinary windows.
constexpr bool staysAboveOrdinaryWindows(int level)
{
    return level > 0;
}

} // namespace FKWindowLevel

} // namespace ferrick::core

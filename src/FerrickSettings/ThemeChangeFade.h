#pragma once

class QWidget;

namespace ferrick::settings {

/// Eases a theme or light/dark change in: before the change is written, a
/// picture of the window as it looks now is laid over it and fades out over
/// 0.2 s (ease out), uncovering the window redrawn in the new theme. Nothing
/// is laid over when motion is reduced or the window is not shown.
namespace ThemeChangeFade {

constexpr int durationMs = 200;
/// The object name of the picture while it fades (tests look for it).
inline constexpr char overlayName[] = "ThemeChangeFadeOverlay";

/// Covers the window of `widget`; returns whether a fade started.
bool begin(QWidget *widget, bool reduceMotion);

} // namespace ThemeChangeFade

} // namespace ferrick::settings

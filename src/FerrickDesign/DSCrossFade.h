#pragma once

class QVariantAnimation;
class QWidget;

namespace ferrick::design {

/// A cross-fade from what `host` shows now to what it shows next: a picture
/// of `host` is laid over it and fades out over `durationMs` (ease-out) while
/// the new content, built underneath right after the call, shows through.
/// The picture goes once the fade ends, so nothing runs afterwards.
namespace DSCrossFade {

/// The object name of the picture while it fades (tests look for it).
inline constexpr char overlayName[] = "DSCrossFadeOverlay";

/// Covers `host` with its present picture; returns the fade (its value is the
/// picture's opacity), or null when motion is reduced, `host` is not shown
/// or a fade over it still runs (that one keeps its first picture).
QVariantAnimation *begin(QWidget *host, int durationMs, bool reduceMotion);

} // namespace DSCrossFade
} // namespace ferrick::design

#pragma once

#include <QVariant>

class QVariantAnimation;
class QWidget;

namespace ferrick::design {

/// How views move: every animation runs from where it stands to its new end
/// value, or, when motion is reduced (GNOME's animation switch is off) or
/// nothing is on screen to watch it, shows the end value at once. Either way
/// no timer is left running once the end value is shown.
namespace DSMotion {

/// Takes `animation` from its current value to `to` over its duration. With
/// `reduceMotion`, or `watched` given and not visible, it stops and emits
/// the end value once (valueChanged), at once.
void animateTo(QVariantAnimation &animation, const QVariant &to, bool reduceMotion, const QWidget *watched = nullptr);

/// Progress 0…1 of a critically damped spring of response 0.3 s (damping
/// fraction 1) `elapsedSeconds` after it was let go; 1 from `springSeconds` on.
double springProgress(double elapsedSeconds);
/// How long the spring above is drawn before it counts as settled.
inline constexpr double springSeconds = 0.45;

/// An ease-out of `t` (0…1): fast first, settling softly.
double easeOut(double t);

} // namespace DSMotion
} // namespace ferrick::design

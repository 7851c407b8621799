#pragma once

class QAbstractButton;

namespace ferrick::design {

/// What the keyboard does to the kit's buttons that draw their own face.
namespace DSKeyboardReach {

/// Lets the keyboard reach `button` as the platform's own push buttons are
/// reached: Tab stops on it (a button that takes no focus is given Tab focus
/// only, so a click leaves the focus where it was), Space presses it (its
/// own handling) and so do Return and keypad Enter, and a focus that came by
/// keyboard is noted for `DSKit::showsFocusRing`, which its painter asks.
void makeReachable(QAbstractButton *button);

} // namespace DSKeyboardReach
} // namespace ferrick::design

#pragma once

namespace ferrick::clipboard {

/// The clipboard tab's motion, as numbers: the springs and durations its
/// views animate with. Pure; times are seconds.
namespace ClipboardMotion {

/// A spring from rest toward a new value: `responseSeconds` is the period of
/// the undamped oscillation, `dampingFraction` 1 for no overshoot.
struct Spring {
    double responseSeconds = 0;
    double dampingFraction = 1;
    friend bool operator==(const Spring &, const Spring &) = default;
};

/// Rows that move, come or go while the tab is shown (a new copy, a pin, a
/// deletion, a search) slide to their places on this spring; the notices
/// under the search field come and go on it too.
inline constexpr Spring list{0.22, 1.0};
/// A row's pinned look (pin mark, accent bar, border, fill) on pin and
/// unpin: a slight overshoot.
inline constexpr Spring pin{0.32, 0.62};
/// The search field's accent outline and glyph follow its focus, eased out.
inline constexpr double searchFocusSeconds = 0.18;

/// How far a spring started at 0 has come toward 1 after `seconds`: may pass
/// 1 when the spring is underdamped; 0 before it starts and exactly 1 from
/// settleSeconds() on.
double progress(const Spring &spring, double seconds);
/// When the spring stays within 0.1 % of its target (0 for a spring without
/// a response).
double settleSeconds(const Spring &spring);
/// settleSeconds() in whole milliseconds, at least 1 (an animation's length).
int settleMs(const Spring &spring);

} // namespace ClipboardMotion

} // namespace ferrick::clipboard

#pragma once

namespace ferrick::clipboard {

/// The rows' entrance when the clipboard tab is shown: each row rises 8
/// points into place and fades in on a critically damped spring (response
/// 0.35 s), the n-th row 0.035 s × n after the first, so the list fills from
/// the top. Pure; times are seconds since the tab was shown.
namespace ClipboardRowEntrance {

inline constexpr double staggerSeconds = 0.035;
inline constexpr double responseSeconds = 0.35;
inline constexpr double riseOffset = 8;

/// How far row `index` has come in, 0 … 1 (exactly 1 once it has arrived).
double progress(int index, double seconds);
/// When the last of `rows` rows has arrived.
double duration(int rows);

} // namespace ClipboardRowEntrance

} // namespace ferrick::clipboard

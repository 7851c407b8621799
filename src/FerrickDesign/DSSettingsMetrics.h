#pragma once

/// The metrics of the whole settings vocabulary (points).
namespace ferrick::design::DSSettingsMetrics {
inline constexpr double sectionGap = 24;
inline constexpr double rowVerticalPadding = 10;
inline constexpr double minRowHeight = 40;
inline constexpr double menuRowVerticalPadding = 5;
inline constexpr double captionSpacing = 2;
inline constexpr double stackedSpacing = 8;
inline constexpr double menuWidth = 300;
inline constexpr double menuInset = 16;
} // namespace ferrick::design::DSSettingsMetrics

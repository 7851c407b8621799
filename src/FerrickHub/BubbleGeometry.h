#pragma once

#include "FerrickHub/BubbleAnchor.h"

#include "FerrickCoreTypes/Geometry.h"

namespace ferrick::hub {

/// The pure placement of the bubble's orb, glance pill and panel inside a
/// display's frame (screen coordinates, y up). Rounding is to the nearest
/// whole point, halves away from zero.
namespace BubbleGeometry {

/// A frame of `size` (shrunk to fit `frame`) at the anchor, `edgeInset` from the edge.
core::Rect compute(const core::Rect &frame, const BubbleAnchor &anchor, core::Size size, double edgeInset);
/// The glance pill that replaces the orb while a text of `textWidth` shows.
core::Rect computeGlance(const core::Rect &visibleFrame, const BubbleAnchor &anchor, double textWidth,
                         double edgeInset);
/// A glance frame at least 360 wide and 26 taller than `baseSize`.
core::Rect computeGlanceFromBase(const core::Rect &screenFrame, const BubbleAnchor &anchor, core::Size baseSize,
                                 double edgeInset);
/// The expanded panel beside `button`, vertically centred on it as far as
/// `verticalMargin` from the visible frame's top and bottom allows.
core::Rect panelFrame(const core::Rect &visibleFrame, const core::Rect &button, const BubbleAnchor &anchor,
                      core::Size size, double verticalMargin);
/// The anchor at which a button of frame `frame` dropped in `visibleFrame`
/// rests: the nearer side edge, and the fraction of its centre's travel.
BubbleAnchor dropAnchor(const core::Rect &frame, const core::Rect &visibleFrame);

} // namespace BubbleGeometry

} // namespace ferrick::hub

#pragma once

#include "FerrickDesign/DSShadowStyle.h"
#include "FerrickDesign/DesignEnvironment.h"

#include <optional>

class QWidget;

namespace ferrick::design {

/// The shadow entry point for widgets: one half of the frames-or-shadows rule.
namespace DSShadow {

/// The shadow to draw in this environment; none when the style draws frames instead.
std::optional<DSShadowStyle::Resolved> resolved(const DSShadowStyle &style, const DesignEnvironment &environment);

/// Gives `widget` the shadow (a drop-shadow effect drawn outside its bounds
/// onto its parent) or removes it when the style draws frames instead.
/// Call again after an environment change. Returns whether a shadow is set.
bool apply(QWidget *widget, const DSShadowStyle &style);

/// Like apply(), with the shadow `progress` (0 … 1) of the way from `from` to
/// `to` (blur, offset and colour), for a shadow that deepens on hover.
bool applyBetween(QWidget *widget, const DSShadowStyle &from, const DSShadowStyle &to, double progress);

} // namespace DSShadow
} // namespace ferrick::design

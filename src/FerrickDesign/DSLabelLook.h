#pragma once

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DesignEnvironment.h"
#include "FerrickDesign/ThemeModel.h"

class QLabel;

namespace ferrick::design {

/// Gives `label` the design's font for `spec` in the environment's style and
/// the theme colour `colour` for its text. Call again when the environment
/// changes.
void applyLabelLook(QLabel *label, const DSFontSpec &spec, ThemeToken colour, const DesignEnvironment &environment);

} // namespace ferrick::design

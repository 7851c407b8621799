#pragma once

#include "FerrickDesign/DSFont.h"

#include <functional>

namespace ferrick::design {

/// How a spec will be drawn under a style: the style's face or the base font.
struct DSFontResolution {
    bool usesBase = true;
    DSFontFamily family = DSFontFamily::System;
    int weight = 400;
    double size = 13;
    bool uppercase = false;
    double tracking = 0;

    static DSFontResolution resolve(const DSFontSpec &spec, StyleKey style,
                                    const std::function<bool(DSFontFamily)> &isAvailable);
    bool operator==(const DSFontResolution &) const = default;
};

} // namespace ferrick::design

#pragma once

#include "FerrickDesign/AccentResolvedPalette.h"
#include "FerrickDesign/ThemePalette.h"

#include <optional>

namespace ferrick::design {

/// The closed vocabulary controls paint their parts with. A control picks a
/// role per part from its state; the role becomes a colour at draw time
/// against the environment (`DesignEnvironment::paint`).
enum class DSControlPaint {
    AccentMark, AccentFill, AccentOn,
    Text, KnobOn, TextSecondary, TextMuted, Border, Elevated, SurfaceTone, Control, Focus, Plate, Danger,
    Clear,
};

/// The 24-bit colour the role stands for in these palettes; none for `Clear`.
std::optional<std::uint32_t> hex(DSControlPaint paint, const ThemePalette &theme, const AccentResolvedPalette &accent);

} // namespace ferrick::design

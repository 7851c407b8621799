#pragma once

#include <cstdint>

namespace ferrick::design {

/// The eight accent colours every view paints accent parts with.
struct AccentResolvedPalette {
    std::uint32_t mark = 0;      ///< selection and progress marks
    std::uint32_t text = 0;      ///< text in the accent colour
    std::uint32_t hover = 0;     ///< a hovered accent surface
    std::uint32_t fill = 0;      ///< filled accent backgrounds
    std::uint32_t on = 0;        ///< what is drawn on `fill`
    std::uint32_t soft = 0;      ///< badges, secondary marks
    std::uint32_t menuLight = 0; ///< tint inside light menus
    std::uint32_t menuDark = 0;  ///< tint inside dark menus
    bool operator==(const AccentResolvedPalette &) const = default;
};

/// A preset's colours: the same eight fields.
using AccentPresetValues = AccentResolvedPalette;

} // namespace ferrick::design

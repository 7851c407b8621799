#pragma once

#include "FerrickCore/HubSurfaceID.h"

#include <optional>

namespace ferrick::hub {

/// The margins of the panel frame on a surface, in points.
struct PanelInsets {
    double reserve = 0; ///< kept clear at the top (the camera housing under a notch)
    double side = 0;    ///< extra horizontal inset of the rows
    double outer = 0;   ///< margin round the plate
    double top = 0;     ///< above the strip
    double bottom = 0;  ///< below the footer
    double radius = 0;  ///< the plate's corner radius

    /// Under the notch: the reserve (40 when none is given), rows 15 further
    /// in, a square plate to the edges. Elsewhere a plate floating 8 inside
    /// the window with 12-point corners, or, when the host asks for `flush`,
    /// a square plate filling the window. `flush` has no effect under the notch.
    static PanelInsets forSurface(core::HubSurfaceID surface, bool flush, std::optional<double> notchReserve);

    /// The rows' horizontal inset inside the plate: 35 under the notch, 12
    /// on a floating plate, 20 on a flush one.
    double column() const { return side + 20 - outer; }

    friend bool operator==(const PanelInsets &, const PanelInsets &) = default;
};

} // namespace ferrick::hub

/*
 * Returns aggregates filled in the order reserve, side, outer, top, bottom, radius; reordering the
 * struct's fields would silently change every margin.
 */
#include "FerrickHub/PanelInsets.h"

namespace ferrick::hub {

PanelInsets PanelInsets::forSurface(core::HubSurfaceID surface, bool flush, std::optional<double> notchReserve)
{
    if (surface == core::HubSurfaceID::Notch)
        return {notchReserve.value_or(40), 15, 0, 0, 24, 0};
    if (flush)
        return {0, 0, 0, 8, 10, 0};
    return {0, 0, 8, 8, 10, 12};
}

} // namespace ferrick::hub

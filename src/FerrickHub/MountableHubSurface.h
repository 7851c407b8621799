#pragma once

#include "FerrickHub/HubSurfaceInteractive.h"

#include "FerrickCore/HubSurface.h"

namespace ferrick::hub {

/// A hub surface as the shell holds it: the presentation contract and the
/// interaction contract together, whatever the kind (notch or bubble).
class MountableHubSurface : public core::HubSurface, public HubSurfaceInteractive
{
protected:
    MountableHubSurface() = default;
};

} // namespace ferrick::hub

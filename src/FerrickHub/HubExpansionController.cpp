/*
 * Requests state transitions on a surface owned elsewhere, locking the weak pointer for the length
 * of each call so the surface cannot vanish midway.
 */
#include "FerrickHub/HubExpansionController.h"

#include "FerrickCore/HubSurface.h"
#include "Platform/Logger.h"

namespace ferrick::hub {

HubExpansionController::HubExpansionController(std::weak_ptr<core::HubSurface> surface)
    : m_surface(std::move(surface))
{
}

void HubExpansionController::expand()
{
    const auto surface = m_surface.lock();
    // An expanded or hidden surface is left alone, so a hidden one is not opened from here.
    if (surface && surface->presentationState() == core::HubPresentationState::Compact)
        surface->transition(core::HubPresentationState::Expanded);
}

void HubExpansionController::collapse()
{
    const auto surface = m_surface.lock();
    if (!surface) {
        platform::Logger(QStringLiteral("app.ferrick.hub"), QStringLiteral("focus"))
            .error(QStringLiteral("collapse: the surface is gone — nothing to collapse"));
        return;
    }
    // Unlike expand(), this does not look at the current state first.
    surface->transition(surface->hasContent() ? core::HubPresentationState::Compact
                                              : core::HubPresentationState::Hidden);
}

} // namespace ferrick::hub

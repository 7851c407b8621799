#pragma once

#include <memory>

namespace ferrick::core {
class HubSurface;
}

namespace ferrick::hub {

/// How the shell expands and collapses the primary surface, which it holds weakly.
class HubExpansionController
{
public:
    explicit HubExpansionController(std::weak_ptr<core::HubSurface> surface);

    /// Compact → expanded (the surface may still refuse); any other state, or a
    /// surface that is gone, does nothing.
    void expand();
    /// To compact while the surface has content, else hidden; logs an error
    /// when the surface is gone.
    void collapse();

private:
    std::weak_ptr<core::HubSurface> m_surface;
};

} // namespace ferrick::hub

#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <functional>

namespace ferrick::hub {

/// The menu search shown inside the panel, as the panel model drives it.
/// The search over the front application's menus implements it. Main thread only.
class HubMenuSearch
{
public:
    virtual ~HubMenuSearch() = default;
    virtual bool isOpen() const = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    /// Closes the search and forgets its query and results.
    virtual void reset() = 0;
    /// Called whenever the search opens or closes; a search that never
    /// reports returns an empty subscription.
    [[nodiscard]] virtual core::Subscription observeOpenState(std::function<void()> handler)
    {
        return {};
    }
};

} // namespace ferrick::hub

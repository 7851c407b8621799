#pragma once

#include "FerrickDock/SwitcherWindow.h"

#include <vector>

namespace ferrick::dock {

/// Lists the windows the switcher can raise, in the source's order (on-screen
/// windows front to back first), not yet arranged. Main thread.
class SwitcherWindowListing
{
public:
    virtual ~SwitcherWindowListing() = default;
    SwitcherWindowListing(const SwitcherWindowListing &) = delete;
    SwitcherWindowListing &operator=(const SwitcherWindowListing &) = delete;
    virtual std::vector<SwitcherWindow> windows() = 0;

protected:
    SwitcherWindowListing() = default;
};

} // namespace ferrick::dock

#pragma once

#include "FerrickHub/BubbleStripFeed.h"

#include <functional>
#include <map>
#include <set>

namespace ferrick::hub {

/// How the shell tells a bubble which modules are running, which may show at
/// all and what each cell reads. Each call reads the current state anew.
struct StripSource {
    std::function<std::set<StripModule>()> running;
    std::function<bool(StripModule)> isAvailable;
    std::function<std::map<StripModule, StripReading>()> readings;

    /// Nothing running, everything available, no readings.
    static StripSource idle()
    {
        return {[] { return std::set<StripModule>{}; }, [](StripModule) { return true; },
                [] { return std::map<StripModule, StripReading>{}; }};
    }
};

} // namespace ferrick::hub

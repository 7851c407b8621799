#pragma once

#include "Platform/RunningWindowList.h"

namespace ferrick::platform {

/// Client windows a test declares.
class FakeRunningWindowList final : public RunningWindowList
{
public:
    FakeRunningWindowList() = default;

    std::vector<ClientWindow> windows;

    std::vector<ClientWindow> clientWindows() const override { return windows; }
};

} // namespace ferrick::platform

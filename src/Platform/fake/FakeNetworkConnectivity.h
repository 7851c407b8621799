#pragma once

#include "Platform/NetworkConnectivity.h"

#include <atomic>

namespace ferrick::platform {

/// A network state the test sets; set() fires `changed` on a real change.
class FakeNetworkConnectivity final : public NetworkConnectivity
{
public:
    explicit FakeNetworkConnectivity(NetworkReachability reachability = NetworkReachability::Unknown)
        : m_reachability(reachability)
    {
    }
    NetworkReachability reachability() const override { return m_reachability.load(); }
    void set(NetworkReachability reachability)
    {
        if (m_reachability.exchange(reachability) != reachability)
            changed.emit();
    }

private:
    std::atomic<NetworkReachability> m_reachability;
};

} // namespace ferrick::platform

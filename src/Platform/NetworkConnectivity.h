#pragma once

#include "FerrickCoreTypes/Signal.h"

namespace ferrick::platform {

/// What the system says about the way out to the network.
enum class NetworkReachability {
    /// Nobody says (no network manager, or no answer yet).
    Unknown,
    /// No connection at all: an attempt to reach a server is bound to fail.
    Offline,
    /// Connected; a server may still be unreachable for reasons of its own.
    Online,
};

/// Follows the system's network state. reachability() never waits. Created,
/// destroyed and signalled on the main thread.
class NetworkConnectivity
{
public:
    NetworkConnectivity() = default;
    NetworkConnectivity(const NetworkConnectivity &) = delete;
    NetworkConnectivity &operator=(const NetworkConnectivity &) = delete;
    virtual ~NetworkConnectivity() = default;

    /// The last known answer; Unknown when nothing is known. Any thread.
    virtual NetworkReachability reachability() const = 0;
    /// Fires on the main thread after reachability() changed.
    core::Signal<> changed;
};

} // namespace ferrick::platform

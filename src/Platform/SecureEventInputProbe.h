#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <functional>

namespace ferrick::platform {

/// Whether Secure Event Input (a password field or another program keeping
/// keystrokes from everyone else) currently stops global shortcuts.
class SecureEventInputProbe
{
public:
    SecureEventInputProbe() = default;
    SecureEventInputProbe(const SecureEventInputProbe &) = delete;
    SecureEventInputProbe &operator=(const SecureEventInputProbe &) = delete;
    virtual ~SecureEventInputProbe() = default;

    /// Main thread only; false when it cannot be known.
    virtual bool isSecureEventInputEnabled() const = 0;

    /// Calls `handler` on the main thread after each change of
    /// isSecureEventInputEnabled(), for as long as the subscription lives. An
    /// inactive subscription means the probe cannot tell (it must be looked
    /// at again). Main thread only.
    [[nodiscard]] virtual core::Subscription observeChanges(std::function<void()> handler)
    {
        (void)handler;
        return {};
    }
};

} // namespace ferrick::platform

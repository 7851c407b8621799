#pragma once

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
};

} // namespace ferrick::platform

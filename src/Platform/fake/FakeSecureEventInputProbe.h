#pragma once

#include "Platform/SecureEventInputProbe.h"

namespace ferrick::platform {

/// Secure Event Input as the test sets it. With `tellsChanges`, observers
/// hear of each set(); otherwise the probe must be looked at again.
class FakeSecureEventInputProbe final : public SecureEventInputProbe
{
public:
    bool isSecureEventInputEnabled() const override { return enabled; }
    [[nodiscard]] core::Subscription observeChanges(std::function<void()> handler) override
    {
        return tellsChanges ? changed.connect(std::move(handler)) : core::Subscription{};
    }
    void set(bool value)
    {
        if (value == enabled)
            return;
        enabled = value;
        changed.emit();
    }

    bool enabled = false;
    bool tellsChanges = false;
    core::Signal<> changed;
};

} // namespace ferrick::platform

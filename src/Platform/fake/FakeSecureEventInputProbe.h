#pragma once

#include "Platform/SecureEventInputProbe.h"

namespace ferrick::platform {

/// Secure Event Input as the test sets it.
class FakeSecureEventInputProbe final : public SecureEventInputProbe
{
public:
    bool isSecureEventInputEnabled() const override { return enabled; }

    bool enabled = false;
};

} // namespace ferrick::platform

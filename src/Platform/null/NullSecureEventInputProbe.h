#pragma once

#include "Platform/SecureEventInputProbe.h"

namespace ferrick::platform {

/// X11 has no Secure Event Input: nothing can switch it on, so the answer is
/// always "not enabled".
class NullSecureEventInputProbe final : public SecureEventInputProbe
{
public:
    bool isSecureEventInputEnabled() const override { return false; }
};

} // namespace ferrick::platform

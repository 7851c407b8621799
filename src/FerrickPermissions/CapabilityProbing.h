#pragma once

#include "FerrickPermissions/PermissionKind.h"

namespace ferrick::permissions {

/// Whether this system has the facility a grant stands for (an X display with
/// the input extensions, a capture source, a calendar store). A missing
/// facility can only lower a grant's state, never raise it.
class CapabilityProbing
{
public:
    virtual ~CapabilityProbing() = default;
    virtual bool isAvailable(PermissionKind kind) const = 0;
};

} // namespace ferrick::permissions

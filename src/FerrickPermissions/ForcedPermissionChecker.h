#pragma once

#include "FerrickPermissions/Seams.h"

#include <set>

namespace ferrick::permissions {

/// Reads the forced kinds as NotDetermined and every other kind from the wrapped checker.
class ForcedPermissionChecker final : public PermissionChecking
{
public:
    ForcedPermissionChecker(const PermissionChecking &wrapped, std::set<PermissionKind> forced);
    PermissionState state(PermissionKind kind) const override;

private:
    const PermissionChecking &m_wrapped;
    std::set<PermissionKind> m_forced;
};

} // namespace ferrick::permissions

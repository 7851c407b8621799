/*
 * Answers for forced kinds without consulting the wrapped checker, which is held by reference and
 * so has to outlive this object.
 */
#include "FerrickPermissions/ForcedPermissionChecker.h"

namespace ferrick::permissions {

ForcedPermissionChecker::ForcedPermissionChecker(const PermissionChecking &wrapped, std::set<PermissionKind> forced)
    : m_wrapped(wrapped)
    , m_forced(std::move(forced))
{
}

PermissionState ForcedPermissionChecker::state(PermissionKind kind) const
{
    return m_forced.count(kind) != 0 ? PermissionState::NotDetermined : m_wrapped.state(kind);
}

} // namespace ferrick::permissions

#pragma once

#include "FerrickApp/permissions/PermissionExplanationView.h"

#include "FerrickPermissions/PermissionKind.h"

namespace ferrick::app {

/// The kind was refused: Ondrel will not ask again by itself, and the grant
/// is turned on in Ondrel's permission settings.
/// Buttons: "Open Settings ▸ Permissions ▸ (kind)" (Return), "Done" (Escape).
class DeniedGuidanceView final : public PermissionExplanationView
{
    Q_OBJECT

public:
    DeniedGuidanceView(permissions::PermissionKind kind, std::function<void()> onOpenSettings,
                       std::function<void()> onDone, QWidget *parent = nullptr);
    permissions::PermissionKind kind() const { return m_kind; }
    PermissionText *steps() const { return m_steps; }

private:
    permissions::PermissionKind m_kind;
    PermissionText *m_steps = nullptr;
};

} // namespace ferrick::app

#pragma once

#include "FerrickApp/permissions/PermissionExplanationView.h"

#include "FerrickPermissions/PermissionKind.h"

namespace ferrick::app {

/// The question of Ondrel's permission dialog: allow a grant or deny it.
/// Buttons: "Deny" (Escape), "Allow" (Return).
class ConsentPromptView final : public PermissionExplanationView
{
    Q_OBJECT

public:
    ConsentPromptView(permissions::PermissionKind kind, std::function<void()> onAllow, std::function<void()> onDeny,
                      QWidget *parent = nullptr);
    permissions::PermissionKind kind() const { return m_kind; }

private:
    permissions::PermissionKind m_kind;
};

} // namespace ferrick::app

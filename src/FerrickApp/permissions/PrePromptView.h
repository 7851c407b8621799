#pragma once

#include "FerrickApp/permissions/PermissionExplanationView.h"

#include "FerrickPermissions/PermissionKind.h"

namespace ferrick::app {

/// Why Ondrel needs a grant, before Ondrel's permission dialog asks for it.
/// Buttons: "Not now" (Escape), "Continue" (Return).
class PrePromptView final : public PermissionExplanationView
{
    Q_OBJECT

public:
    PrePromptView(permissions::PermissionKind kind, std::function<void()> onContinue, std::function<void()> onNotNow,
                  QWidget *parent = nullptr);
    permissions::PermissionKind kind() const { return m_kind; }
    /// The icon each kind is shown with.
    static QString symbol(permissions::PermissionKind kind);

private:
    permissions::PermissionKind m_kind;
};

} // namespace ferrick::app

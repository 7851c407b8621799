#pragma once

#include "FerrickApp/permissions/PermissionExplanationView.h"

#include "FerrickPermissions/PermissionKind.h"

namespace ferrick::app {

/// The grant takes effect once Ondrel restarts.
/// Buttons: "Later" (Escape), "Quit Ondrel" (Return).
class RelaunchNeededView final : public PermissionExplanationView
{
    Q_OBJECT

public:
    RelaunchNeededView(permissions::PermissionKind kind, std::function<void()> onQuit, std::function<void()> onLater,
                       QWidget *parent = nullptr);
    permissions::PermissionKind kind() const { return m_kind; }

private:
    permissions::PermissionKind m_kind;
};

} // namespace ferrick::app

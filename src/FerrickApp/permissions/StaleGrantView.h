#pragma once

#include "FerrickApp/permissions/PermissionExplanationView.h"

#include "FerrickPermissions/PermissionKind.h"

namespace ferrick::app {

/// The Accessibility grant went stale. While shown, `onRecheck` runs every
/// time Ondrel becomes the active application.
class StaleGrantView final : public PermissionExplanationView
{
    Q_OBJECT

public:
    StaleGrantView(permissions::PermissionKind kind, std::function<void()> onOpenSettings, std::function<void()> onDone,
                   std::function<void()> onRecheck, QWidget *parent = nullptr);
    permissions::PermissionKind kind() const { return m_kind; }

private:
    permissions::PermissionKind m_kind;
    std::function<void()> m_onRecheck;
};

} // namespace ferrick::app

#pragma once

#include "FerrickPermissions/PermissionSurface.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace ferrick::permissions {

/// One entry of the permissions test channel's event log.
struct PermissionTestEvent {
    enum class Case { PrePromptShown, RequestFired, OtherSurfaceShown, SurfaceHidden };
    Case event = Case::SurfaceHidden;
    std::optional<PermissionKind> kind;
    QString surface; ///< OtherSurfaceShown only

    static PermissionTestEvent prePromptShown(PermissionKind k) { return {Case::PrePromptShown, k, {}}; }
    static PermissionTestEvent requestFired(PermissionKind k) { return {Case::RequestFired, k, {}}; }
    static PermissionTestEvent otherSurfaceShown(const QString &s, PermissionKind k)
    {
        return {Case::OtherSurfaceShown, k, s};
    }
    static PermissionTestEvent surfaceHidden() { return {Case::SurfaceHidden, std::nullopt, {}}; }
    friend bool operator==(const PermissionTestEvent &, const PermissionTestEvent &) = default;
};

/// Records which explanations became visible and which requests fired, and
/// rewrites the whole log at `statsPath` after every event (atomically, never
/// through a symbolic link; a failed write is ignored). Main thread only.
class PermissionEventRecorder final
{
public:
    /// Writes the empty log at once.
    explicit PermissionEventRecorder(QString statsPath);

    const QList<PermissionTestEvent> &events() const { return m_events; }
    /// The visible explanation changed (none: nothing is visible).
    void recordVisibleSurface(const std::optional<PermissionSurface> &surface);
    void recordRequestFired(PermissionKind kind);
    QByteArray json() const;

private:
    void append(PermissionTestEvent event);
    void write() const;

    QString m_statsPath;
    QList<PermissionTestEvent> m_events;
    /// Nothing recorded yet, recorded hidden (inner none) or a surface.
    std::optional<std::optional<PermissionSurface>> m_lastSeen;
};

} // namespace ferrick::permissions

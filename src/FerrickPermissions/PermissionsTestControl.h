#pragma once

#include "FerrickPermissions/PermissionKind.h"

#include <QString>

#include <optional>
#include <set>

namespace ferrick::permissions {

/// The permissions test channel's arming: which kinds to force to "not
/// determined" and whether their pre-prompts count as already shown.
namespace PermissionsTestControl {

inline const QString defaultsKey = QStringLiteral("FKTestPermissionsControl");
inline const QString bypassKey = QStringLiteral("FKTestPermissionsSeenPrePrompt");
inline const QString armedAtKey = QStringLiteral("FKTestPermissionsArmedAt");
/// The snapshot of recorded requests: "ferrick-test-permissions.json" in the temporary folder.
inline const QString feature = QStringLiteral("permissions");
inline constexpr double armExpirySeconds = 1800;
inline constexpr double futureSkewToleranceSeconds = 60;

struct Arming {
    std::set<PermissionKind> forced;
    bool seenPrePrompt = false;
    friend bool operator==(const Arming &, const Arming &) = default;
};

/// "all" or a comma-separated list of raw values (pieces trimmed of spaces
/// and tabs, unknown ones skipped), armed at most 1800 s ago and at most 60 s
/// ahead; nothing when no kind remains.
std::optional<Arming> arming(const std::optional<QString> &kinds, bool bypass, std::optional<double> armedAt,
                             double now);

/// The console line naming an arming: `[gate] permissions channel armed for ["calendar", "microphone"]`.
QString armedLine(const Arming &arming);

} // namespace PermissionsTestControl

} // namespace ferrick::permissions

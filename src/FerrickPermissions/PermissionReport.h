#pragma once

#include "FerrickPermissions/PermissionKind.h"
#include "FerrickPermissions/PermissionState.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/types.h>

#include <optional>

namespace ferrick::permissions {

class PermissionChecking;

/// Who started the process that read the grants. The raw values are part of
/// the report's format: "launchd" stands for a start this system can
/// attribute to Ondrel itself (the session's service manager or the opener),
/// "parentProcess" for a start from anything else (a terminal, a script).
enum class PermissionReadAttribution { Launchd, ParentProcess };

QString rawValue(PermissionReadAttribution attribution);
std::optional<PermissionReadAttribution> permissionReadAttributionFromRaw(QStringView raw);

/// All six grants as one process sees them, with that process's identity.
struct PermissionReport {
    struct Entry {
        PermissionKind kind;
        PermissionState state;
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    QList<Entry> entries;
    QString bundleIdentifier;
    QString bundlePath;
    PermissionReadAttribution attribution = PermissionReadAttribution::ParentProcess;

    /// Asks the checker once per kind, in the fixed order.
    static PermissionReport read(const PermissionChecking &checker, const QString &bundleIdentifier,
                                 const QString &bundlePath, PermissionReadAttribution attribution);

    /// Pretty-printed JSON, keys sorted, two-space indent, " : " between key
    /// and value, UTF-8 unescaped, "/" written as "\/"; no final line feed.
    QByteArray json() const;

    friend bool operator==(const PermissionReport &, const PermissionReport &) = default;
};

} // namespace ferrick::permissions

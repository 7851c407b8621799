#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace ferrick::clipboard {

/// An application offered to the ignore list.
struct InstalledApp {
    QString bundleID;
    QString displayName;
    friend bool operator==(const InstalledApp &, const InstalledApp &) = default;
};

/// Names, icons and running applications for the ignore-list settings.
class AppCatalog
{
public:
    virtual ~AppCatalog() = default;
    /// Never fails: falls back to the identifier itself.
    virtual QString displayName(const QString &bundleID) = 0;
    /// Running regular applications other than Ondrel, deduplicated and sorted.
    virtual std::vector<InstalledApp> runningRegularApps() = 0;
    /// The application's icon (a theme icon name or a file path); none when no
    /// installed application has the identifier.
    virtual std::optional<QString> icon(const QString &bundleID) = 0;
};

} // namespace ferrick::clipboard

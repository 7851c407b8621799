#pragma once

#include "FerrickClipboard/AppCatalog.h"
#include "FerrickClipboard/AppCatalogLogic.h"

#include <functional>

namespace ferrick::platform {
class ApplicationDirectory;
}

namespace ferrick::clipboard {

/// The catalogue over the installed desktop entries. The running
/// applications come from `runningApps` (the desktop's window list).
class SystemAppCatalog final : public AppCatalog
{
public:
    using RunningApps = std::function<std::vector<AppCatalogLogic::RawApp>()>;

    SystemAppCatalog(platform::ApplicationDirectory &applications, RunningApps runningApps,
                     std::optional<QString> selfBundleID);

    QString displayName(const QString &bundleID) override;
    std::vector<InstalledApp> runningRegularApps() override;
    std::optional<QString> icon(const QString &bundleID) override;

private:
    platform::ApplicationDirectory &m_applications;
    RunningApps m_runningApps;
    std::optional<QString> m_selfBundleID;
};

} // namespace ferrick::clipboard

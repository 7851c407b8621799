/*
 * Answers questions about applications by combining two sources: desktop entry names from the
 * application directory and a callback listing what is running. Choosing a name and filtering the
 * list are left to AppCatalogLogic. The directory is held by reference and must outlive the
 * catalogue.
 */
#include "FerrickClipboard/SystemAppCatalog.h"

#include "Platform/ApplicationDirectory.h"

namespace ferrick::clipboard {

SystemAppCatalog::SystemAppCatalog(platform::ApplicationDirectory &applications, RunningApps runningApps,
                                   std::optional<QString> selfBundleID)
    : m_applications(applications)
    , m_runningApps(std::move(runningApps))
    , m_selfBundleID(std::move(selfBundleID))
{
}

QString SystemAppCatalog::displayName(const QString &bundleID)
{
    const auto names = m_applications.entryNames(bundleID);
    // Without a desktop entry, the bundle id is all the name can be chosen from.
    if (!names)
        return AppCatalogLogic::chooseDisplayName(std::nullopt, std::nullopt, std::nullopt, bundleID);
    return AppCatalogLogic::chooseDisplayName(names->displayName, names->genericName, names->fileName, bundleID);
}

std::vector<InstalledApp> SystemAppCatalog::runningRegularApps()
{
    // Calling an empty std::function throws, so a missing callback counts as no running
    // applications.
    return AppCatalogLogic::regularApps(m_runningApps ? m_runningApps() : std::vector<AppCatalogLogic::RawApp>{},
                                        m_selfBundleID);
}

std::optional<QString> SystemAppCatalog::icon(const QString &bundleID)
{
    const auto names = m_applications.entryNames(bundleID);
    if (!names)
        return std::nullopt;
    return names->icon;
}

} // namespace ferrick::clipboard

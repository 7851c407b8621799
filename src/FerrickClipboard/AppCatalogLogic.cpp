/*
 * Turns the window manager's client windows into a sorted list of named applications.
 * appsOfWindows resolves windows to identifiers and names through the application directory;
 * regularApps then filters, deduplicates and orders such entries. Both settle names with
 * chooseDisplayName, and no state is kept between calls.
 */
#include "FerrickClipboard/AppCatalogLogic.h"

#include "Platform/ApplicationDirectory.h"
#include "Platform/RunningWindowList.h"

#include <QCollator>
#include <QSet>

#include <algorithm>

namespace ferrick::clipboard::AppCatalogLogic {

QString chooseDisplayName(const std::optional<QString> &displayName, const std::optional<QString> &bundleName,
                          const std::optional<QString> &fileName, const QString &bundleID)
{
    for (const auto *candidate : {&displayName, &bundleName, &fileName}) {
        if (*candidate) {
            const QString trimmed = (*candidate)->trimmed();
            if (!trimmed.isEmpty())
                return trimmed;
        }
    }
    // With no usable name, " org.demo " gives "org.demo"; an identifier that is itself blank comes
    // back unchanged.
    const QString trimmedID = bundleID.trimmed();
    return trimmedID.isEmpty() ? bundleID : trimmedID;
}

std::vector<InstalledApp> regularApps(const std::vector<RawApp> &apps, const std::optional<QString> &excluding)
{
    std::vector<InstalledApp> result;
    QSet<QString> taken;
    for (const RawApp &app : apps) {
        // Tested before the duplicate check, so a background instance does not claim the
        // identifier and hide a later regular one.
        if (!app.isRegular || !app.bundleID || app.bundleID->isEmpty() || (excluding && *app.bundleID == *excluding))
            continue;
        if (taken.contains(*app.bundleID))
            continue;
        taken.insert(*app.bundleID);
        result.push_back({*app.bundleID, chooseDisplayName(app.localizedName, std::nullopt, std::nullopt, *app.bundleID)});
    }
    // Names that differ only in case, such as "Files" and "files", compare as 0 and fall through
    // to the identifier, which is unique here, so the order is fully determined.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(result.begin(), result.end(), [&](const InstalledApp &a, const InstalledApp &b) {
        const int byName = collator.compare(a.displayName, b.displayName);
        if (byName != 0)
            return byName < 0;
        return a.bundleID < b.bundleID;
    });
    return result;
}

std::vector<RawApp> appsOfWindows(const std::vector<platform::ClientWindow> &windows,
                                  platform::ApplicationDirectory &applications)
{
    std::vector<RawApp> apps;
    for (const platform::ClientWindow &window : windows) {
        std::optional<platform::ApplicationIdentity> identity;
        if (window.pid)
            identity = applications.identify(*window.pid);
        if (!identity) {
            // A class "Demo" is tried as "Demo", then "demo", then the instance name; the first
            // with a desktop entry wins.
            for (const QString &candidate : {window.wmClass, window.wmClass.toLower(), window.wmInstance}) {
                if (candidate.isEmpty())
                    continue;
                if (const auto names = applications.entryNames(candidate)) {
                    identity = platform::ApplicationIdentity{
                        candidate, chooseDisplayName(names->displayName, names->genericName, names->fileName, candidate)};
                    break;
                }
            }
        }
        if (!identity || identity->bundleID.isEmpty())
            continue;
        // Several windows of one application give several entries here; regularApps merges them.
        apps.push_back(RawApp{identity->bundleID, identity->name, window.isRegular});
    }
    return apps;
}

} // namespace ferrick::clipboard::AppCatalogLogic

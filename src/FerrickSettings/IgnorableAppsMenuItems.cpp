/*
 * Filters the running applications against the ignored set in one pass, so the catalogue's order
 * carries over; empty input, or every app ignored, gives an empty result.
 */
#include "FerrickSettings/IgnorableAppsMenuItems.h"

namespace ferrick::settings::IgnorableAppsMenuItems {

std::vector<clipboard::InstalledApp> entries(const std::vector<clipboard::InstalledApp> &running,
                                             const QSet<QString> &ignored)
{
    std::vector<clipboard::InstalledApp> result;
    for (const clipboard::InstalledApp &app : running) {
        if (!ignored.contains(app.bundleID))
            result.push_back(app);
    }
    return result;
}

} // namespace ferrick::settings::IgnorableAppsMenuItems

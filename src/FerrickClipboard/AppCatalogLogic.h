#pragma once

#include "FerrickClipboard/AppCatalog.h"

#include <QString>

namespace ferrick::platform {
class ApplicationDirectory;
struct ClientWindow;
} // namespace ferrick::platform

#include <optional>
#include <vector>

/// The pure decisions of the application catalogue.
namespace ferrick::clipboard::AppCatalogLogic {

/// One running application as the desktop reports it.
struct RawApp {
    std::optional<QString> bundleID;
    std::optional<QString> localizedName;
    /// Has windows of its own (not a tray or background program).
    bool isRegular = false;
};

/// The first of the candidates that is not blank after trimming, else the
/// bundle identifier as given.
QString chooseDisplayName(const std::optional<QString> &displayName, const std::optional<QString> &bundleName,
                          const std::optional<QString> &fileName, const QString &bundleID);

/// Regular applications with an identifier (first instance wins, `excluding`
/// left out), sorted by name (locale-aware, case-insensitive), then by
/// identifier.
std::vector<InstalledApp> regularApps(const std::vector<RawApp> &apps, const std::optional<QString> &excluding);

/// The running applications behind the window manager's client windows, one
/// per window: the window's process resolved through the desktop entries, or,
/// when the window names no process the directory knows, the desktop entry
/// whose id is the window's class (as written, lower-cased, or its instance
/// name). A window that resolves to nothing is left out.
std::vector<RawApp> appsOfWindows(const std::vector<platform::ClientWindow> &windows,
                                  platform::ApplicationDirectory &applications);

} // namespace ferrick::clipboard::AppCatalogLogic

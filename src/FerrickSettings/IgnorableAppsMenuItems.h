#pragma once

#include "FerrickClipboard/AppCatalog.h"

#include <QSet>

#include <vector>

namespace ferrick::settings {

/// The entries of the "Ignore an app…" menu: the running applications, in the
/// catalogue's order, that are not ignored yet. Empty: the menu shows the one
/// disabled line `allIgnoredText`. Pure.
namespace IgnorableAppsMenuItems {

inline const QString allIgnoredText = QStringLiteral("All running apps already ignored");

std::vector<clipboard::InstalledApp> entries(const std::vector<clipboard::InstalledApp> &running,
                                             const QSet<QString> &ignored);

} // namespace IgnorableAppsMenuItems

} // namespace ferrick::settings

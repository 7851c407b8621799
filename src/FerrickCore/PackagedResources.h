#pragma once

#include <QString>

#include <functional>

namespace ferrick::core {

/// Finds a module's resource bundle (a folder "<name>.bundle") inside the
/// application folder.
namespace PackagedResources {

/// `root`/Contents/MacOS/`name`.bundle when that folder exists, else
/// `root`/Contents/Resources/`name`.bundle when that one does, else what
/// `fallback` gives (the module's own resource location). Never fails.
QString bundle(const QString &name, const QString &root, const std::function<QString()> &fallback);

} // namespace PackagedResources

} // namespace ferrick::core

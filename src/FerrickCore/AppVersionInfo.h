#pragma once

#include <QString>

#include <optional>

namespace ferrick::core {

namespace AppVersionInfo {

/// The bundle's short version without surrounding blanks and line breaks, or
/// `fallback` when it is missing, blank or "0.0.0".
QString displayVersion(const std::optional<QString> &bundleShortVersion, const QString &fallback);

} // namespace AppVersionInfo

} // namespace ferrick::core

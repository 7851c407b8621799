/*
 * Picks the version text to show; the comparison uses the trimmed text, so " 0.0.0 " also yields
 * the fallback, which is returned unchanged.
 */
#include "FerrickCore/AppVersionInfo.h"

namespace ferrick::core::AppVersionInfo {

QString displayVersion(const std::optional<QString> &bundleShortVersion, const QString &fallback)
{
    if (!bundleShortVersion)
        return fallback;
    const QString version = bundleShortVersion->trimmed();
    if (version.isEmpty() || version == QStringLiteral("0.0.0"))
        return fallback;
    return version;
}

} // namespace ferrick::core::AppVersionInfo

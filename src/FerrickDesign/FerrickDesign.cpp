/*
 * Locates the design resource folder, trying the application's own copy before the build output.
 * resourceBundlePath works out the starting folder and keeps the answer, while findResourceBundle
 * does the search and logs a failure.
 */
#include "FerrickDesign/FerrickDesign.h"

#include "Platform/ApplicationBundle.h"
#include "Platform/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ferrick::design {

std::optional<QString> FerrickDesign::findResourceBundle(const QString &mainBundlePath, const QString &buildLocation)
{
    const QString inApp = QDir(mainBundlePath).filePath(QLatin1String(bundleName));
    if (QFileInfo(inApp).isDir())
        return inApp;
    if (!buildLocation.isEmpty() && QFileInfo(buildLocation).isDir())
        return buildLocation;
    platform::Logger(QStringLiteral("app.ferrick"), QStringLiteral("fonts"))
        .error(QStringLiteral("could not load resource bundle: from %1 or %2").arg(inApp, buildLocation));
    return std::nullopt;
}

std::optional<QString> FerrickDesign::resourceBundlePath()
{
    // A failed search is kept too, so a folder that appears later is not noticed. The
    // applicationDirPath fallback needs a QCoreApplication to exist before the first call.
    static const std::optional<QString> path = [] {
        const platform::ApplicationBundle app = platform::ApplicationBundle::main();
        const QString mainPath = app.isValid() ? app.bundlePath() : QCoreApplication::applicationDirPath();
        return findResourceBundle(mainPath, QStringLiteral(FERRICK_DESIGN_BUILD_BUNDLE));
    }();
    return path;
}

} // namespace ferrick::design

/*
 * Joins fixed relative paths onto an application folder, leaving the choice of the resource bundle
 * to core::PackagedResources.
 */
#include "FerrickApp/shell/ShellResources.h"

#include "FerrickCore/PackagedResources.h"

namespace ferrick::app::ShellResources {

QString bundleIn(const QString &applicationFolder)
{
    return core::PackagedResources::bundle(bundleName, applicationFolder, [&] {
        return applicationFolder + QStringLiteral("/Contents/Resources/") + bundleName + QStringLiteral(".bundle");
    });
}

QString file(const QString &applicationFolder, const QString &name)
{
    // The name is appended as given: "relaunch.sh" becomes "<bundle>/relaunch.sh", without a check
    // that it exists.
    return bundleIn(applicationFolder) + QLatin1Char('/') + name;
}

QString opener(const QString &applicationFolder)
{
    return applicationFolder + QStringLiteral("/Contents/MacOS/ondrel-open");
}

} // namespace ferrick::app::ShellResources

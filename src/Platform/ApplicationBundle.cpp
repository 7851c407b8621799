/*
 * Locates the application folder around an executable and reads its Info.plist. main() resolves
 * the running program, forExecutable() climbs from it to the folder, and the constructor checks
 * that folder and loads the property list. Paths come back empty when no usable folder was found.
 */
#include "Platform/ApplicationBundle.h"

#include "Platform/Logger.h"
#include "Platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ferrick::platform {

namespace {

const Logger &logger()
{
    static const Logger instance(QStringLiteral("app.ferrick"), QStringLiteral("platform.bundle"));
    return instance;
}

} // namespace

ApplicationBundle::ApplicationBundle(const QString &bundlePath)
{
    if (bundlePath.isEmpty())
        return;
    m_path = QDir::cleanPath(QDir(bundlePath).absolutePath());
    // contentsDir() builds on m_path and tests that instead of m_valid, which is still being
    // decided here. m_path must therefore be set first, and is cleared again on failure.
    m_valid = QFileInfo(contentsDir()).isDir();
    if (!m_valid) {
        m_path.clear();
        return;
    }
    const QString plist = infoPlistPath();
    if (!QFileInfo::exists(plist)) {
        // The bundle stays valid without its property list; only m_info keeps its initial value.
        logger().error(QStringLiteral("The application folder %1 has no Info.plist").arg(m_path));
        return;
    }
    if (auto info = PropertyList::readFile(plist))
        m_info = std::move(*info);
}

ApplicationBundle ApplicationBundle::forExecutable(const QString &executablePath)
{
    const QFileInfo executable(QDir::cleanPath(executablePath));
    QDir dir = executable.absoluteDir();
    // Each level must match before climbing: /opt/X.app/Contents/MacOS/x passes MacOS, then
    // Contents, and ends at /opt/X.app. A folder named just ".app" is refused by the length check
    // below.
    if (dir.dirName() != QLatin1String("MacOS") || !dir.cdUp())
        return {};
    if (dir.dirName() != QLatin1String("Contents") || !dir.cdUp())
        return {};
    const QString bundleName = dir.dirName();
    if (bundleName.size() <= 4 || !bundleName.endsWith(QLatin1String(".app")))
        return {};
    return ApplicationBundle(dir.absolutePath());
}

ApplicationBundle ApplicationBundle::main()
{
    // Worked out once, on first use; an empty result is kept for the life of the process too.
    static const ApplicationBundle bundle = [] {
        const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
        if (executable.isEmpty()) {
            logger().error(QStringLiteral("Cannot resolve /proc/self/exe"));
            return ApplicationBundle();
        }
        return forExecutable(executable);
    }();
    return bundle;
}

QString ApplicationBundle::below(const char *relative) const
{
    return m_valid ? m_path + QLatin1Char('/') + QLatin1String(relative) : QString();
}

QString ApplicationBundle::contentsDir() const
{
    return m_path.isEmpty() ? QString() : m_path + QStringLiteral("/Contents");
}

QString ApplicationBundle::executableDir() const
{
    return below("Contents/MacOS");
}

QString ApplicationBundle::resourcesDir() const
{
    return below("Contents/Resources");
}

QString ApplicationBundle::infoPlistPath() const
{
    return below("Contents/Info.plist");
}

} // namespace ferrick::platform

/*
 * Looks for a named bundle folder in two fixed places under a root, and asks the caller's fallback
 * only when neither holds one.
 */
#include "FerrickCore/PackagedResources.h"

#include <QDir>
#include <QFileInfo>

namespace ferrick::core::PackagedResources {

QString bundle(const QString &name, const QString &root, const std::function<QString()> &fallback)
{
    const QDir rootDir(root);
    for (const char *folder : {"Contents/MacOS", "Contents/Resources"}) {
        const QString candidate = rootDir.filePath(QLatin1String(folder) + QLatin1Char('/') + name + QStringLiteral(".bundle"));
        if (QFileInfo(candidate).isDir())
            return candidate;
    }
    // Calling an empty std::function would throw, so without a fallback the result is a null
    // string.
    return fallback ? fallback() : QString();
}

} // namespace ferrick::core::PackagedResources

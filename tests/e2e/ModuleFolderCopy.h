#pragma once

#include "OndrelProcess.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace ferrick::e2e::ModuleFolderCopy {

/// A copy of the bundle's module folder (with the build's records) in
/// `folder`, for a case to damage; Ondrel reads it through
/// ONDREL_TEST_MODULES_DIR, so the shared bundle stays whole. Empty on failure.
inline QString make(const QString &folder)
{
    const QDir modules(OndrelProcess::applicationFolder() + QStringLiteral("/Contents/MacOS/modules"));
    if (!QDir().mkpath(folder))
        return {};
    for (const QString &name : modules.entryList(QDir::Files))
        if (!QFile::copy(modules.filePath(name), folder + QLatin1Char('/') + name))
            return {};
    return folder;
}

/// Leaves the first half of the file at `path`, as an interrupted copy does.
inline bool cutInHalf(const QString &path)
{
    QFile file(path);
    return file.size() > 0 && file.resize(file.size() / 2);
}

/// Puts a named pipe (which no one writes) in place of the file at `path`.
inline bool replaceWithPipe(const QString &path)
{
    return QFile::remove(path) && ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

} // namespace ferrick::e2e::ModuleFolderCopy

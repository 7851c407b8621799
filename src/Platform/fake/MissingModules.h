#pragma once

#include "Platform/modules/LoadableModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

namespace ferrick::platform {

/// While it lives, the program's modules are looked for in a folder of its
/// own, as in an installation that lost them: with no names, every module is
/// missing; else only the modules named (the folder holds copies of all the
/// others and of their build records: the loader follows no link out of its
/// folder).
class MissingModules
{
public:
    explicit MissingModules(const QStringList &names = {})
    {
        if (!names.isEmpty()) {
            const QDir usual(LoadableModule::folder());
            for (const QString &file : usual.entryList(QDir::Files)) {
                if (!names.contains(file) && !names.contains(QFileInfo(file).completeBaseName()))
                    QFile::copy(usual.filePath(file), m_folder.filePath(file));
            }
        }
        LoadableModule::setFolderForTesting(m_folder.path());
    }
    ~MissingModules() { LoadableModule::setFolderForTesting({}); }
    MissingModules(const MissingModules &) = delete;
    MissingModules &operator=(const MissingModules &) = delete;

private:
    QTemporaryDir m_folder;
};

} // namespace ferrick::platform

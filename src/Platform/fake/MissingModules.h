#pragma once

#include "Platform/modules/LoadableModule.h"

#include <QTemporaryDir>

namespace ferrick::platform {

/// While it lives, the program's modules are looked for in an empty folder:
/// every one of them is missing, as in an installation that lost them.
class MissingModules
{
public:
    MissingModules() { LoadableModule::setFolderForTesting(m_empty.path()); }
    ~MissingModules() { LoadableModule::setFolderForTesting({}); }
    MissingModules(const MissingModules &) = delete;
    MissingModules &operator=(const MissingModules &) = delete;

private:
    QTemporaryDir m_empty;
};

} // namespace ferrick::platform

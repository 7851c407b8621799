#pragma once

#include "Platform/ProcessLiveness.h"

#include <QMap>
#include <QString>

#include <optional>
#include <stdexcept>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::core {

/// The one folder under which everything stored on disk lives (databases,
/// models, run records, usage files, unfinished recordings).
namespace AppDataDirectory {

inline const QString environmentKey = QStringLiteral("ONDREL_DATA_DIR");
inline const QString defaultsKey = QStringLiteral("ONDRELDataDirectory");
inline const QString defaultsOwnerPIDKey = QStringLiteral("ONDRELDataDirectoryOwnerPID");
inline const QString folderName = QStringLiteral("Ferrick");

/// The folder could not be created.
class CreationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The override rule shared by the folders tests and tools can redirect:
/// `environment[environmentKey]` when it is an absolute path; else the defaults
/// string under `defaultsKey` when absolute, but only while the process whose
/// id is stored under `ownerPIDKey` (a positive 32-bit id) is alive; else none.
std::optional<QString> ownedOverride(const QMap<QString, QString> &environment, const platform::DefaultsStore &defaults,
                                     const QString &environmentKey, const QString &defaultsKey,
                                     const QString &ownerPIDKey, const platform::ProcessAliveTest &isProcessAlive);

/// Decides the folder; touches nothing on disk.
/// 1. `environment[ONDREL_DATA_DIR]` when it is an absolute path.
/// 2. Else the defaults string under ONDRELDataDirectory when absolute, but only
///    while the process whose id is stored under ONDRELDataDirectoryOwnerPID
///    (a positive 32-bit id) is alive; otherwise it is ignored (not removed).
/// 3. Else `applicationSupport` (the XDG data folder when absent) + "/Ferrick".
QString resolve(const QMap<QString, QString> &environment, const platform::DefaultsStore &defaults,
                const platform::ProcessAliveTest &isProcessAlive = platform::isProcessAlive,
                const std::optional<QString> &applicationSupport = std::nullopt);

/// The process environment as `resolve` takes it.
QMap<QString, QString> processEnvironment();

/// `resolve` with the process environment and the kernel's liveness test, then
/// creates the folder and any missing parent, each new one with mode 0700 (the
/// folder holds clipboard history and recordings); an existing folder is fine.
/// Throws CreationError when it cannot be created.
QString base(const platform::DefaultsStore &defaults);

/// Creates `path` and any missing parent with mode 0700, leaving existing
/// folders as they are. Throws CreationError (naming the path and the cause).
void createPrivateDirectory(const QString &path);

} // namespace AppDataDirectory

} // namespace ferrick::core

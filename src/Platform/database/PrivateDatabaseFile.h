#pragma once

#include <QString>

namespace ferrick::platform {

/// Where a database of private data lives: an owner-only folder and files.
namespace PrivateDatabaseFile {

/// Creates `directory` (and missing parents) with mode 0700, sets it to 0700,
/// and answers the path of `fileName` in it. Throws DatabaseError
/// (SQLITE_CANTOPEN with the system's message) when the folder cannot be made
/// or is not a folder.
QString prepare(const QString &directory, const QString &fileName);
/// Sets the database file at `path` and its -wal and -shm companions (those
/// that are regular files) to 0600; failures are ignored, the database still works.
void restrictFiles(const QString &path);

} // namespace PrivateDatabaseFile

} // namespace ferrick::platform

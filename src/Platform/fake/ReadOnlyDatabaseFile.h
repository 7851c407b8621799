#pragma once

#include <QFile>
#include <QString>

namespace ferrick::platform::testsupport {

/// Makes the SQLite database file at `path` one that SQLite opens read-only,
/// whoever runs the test (file modes do not hold for root): a write version
/// above 2 in the file header (byte 18) lets SQLite read the file but refuse
/// every write with SQLITE_READONLY. The file must not be open. True when done.
inline bool makeDatabaseReadOnly(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(18))
        return false;
    return file.write("\x03", 1) == 1;
}

} // namespace ferrick::platform::testsupport

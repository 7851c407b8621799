/*
 * Builds the database layer's exceptions and answers questions about one held in an exception_ptr.
 * The codes fixed at construction decide isBusy(), and a migration error made from a cause takes
 * over that cause's codes, so a migration stopped by a lock still reads as busy. A separate flag,
 * set only by newerVersion(), marks a newer version's file.
 */
#include "Platform/database/DatabaseError.h"

#include <sqlite3.h>

namespace ferrick::platform {

// SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xFF gives 19, SQLITE_CONSTRAINT.
DatabaseError::DatabaseError(int code, int extendedCode, const QString &message)
    : std::runtime_error(QStringLiteral("SQLite error %1 (%2): %3").arg(code & 0xFF).arg(extendedCode).arg(message).toStdString())
    // With extended result codes on, SQLite reports the extended code where the
    // primary one is asked for; the primary code is its low byte.
    , m_code(code & 0xFF)
    , m_extendedCode(extendedCode)
    , m_message(message)
{
}

QString DatabaseError::description() const
{
    return QString::fromStdString(what());
}

bool DatabaseError::isBusy() const noexcept
{
    return m_code == SQLITE_BUSY || m_code == SQLITE_LOCKED;
}

bool DatabaseError::isBusy(const std::exception_ptr &failure)
{
    if (!failure)
        return false;
    try {
        // An exception_ptr can be inspected only by throwing it again. The handler also catches
        // DatabaseMigrationError, which derives from DatabaseError.
        std::rethrow_exception(failure);
    } catch (const DatabaseError &error) {
        return error.isBusy();
    } catch (...) {
        return false;
    }
}

DatabaseMigrationError::DatabaseMigrationError(const QString &message)
    : DatabaseError(SQLITE_ERROR, SQLITE_ERROR, message)
{
}

DatabaseMigrationError::DatabaseMigrationError(const QString &message, const DatabaseError &cause)
    : DatabaseError(cause.code(), cause.extendedCode(), message)
{
}

DatabaseMigrationError DatabaseMigrationError::newerVersion(const QString &message)
{
    DatabaseMigrationError error(message);
    error.m_newerVersion = true;
    return error;
}

bool DatabaseMigrationError::isWrittenByNewerVersion(const std::exception_ptr &failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseMigrationError &error) {
        return error.isWrittenByNewerVersion();
    } catch (...) {
        return false;
    }
}

} // namespace ferrick::platform

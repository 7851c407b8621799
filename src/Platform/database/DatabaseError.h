#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace ferrick::platform {

/// A failure reported by SQLite (or by the access layer around it). Carries
/// SQLite's primary and extended result codes and its message. Messages never
/// contain bound argument values, only SQLite's own text and, where useful, the
/// statement's SQL.
class DatabaseError : public std::runtime_error
{
public:
    DatabaseError(int code, int extendedCode, const QString &message);

    /// SQLite's primary result code (SQLITE_CONSTRAINT, SQLITE_BUSY, …).
    int code() const noexcept { return m_code; }
    /// SQLite's extended result code (SQLITE_CONSTRAINT_UNIQUE, …).
    int extendedCode() const noexcept { return m_extendedCode; }
    /// SQLite's message for the failure.
    const QString &message() const noexcept { return m_message; }
    /// "SQLite error <code> (<extended>): <message>", for logs.
    QString description() const;
    /// Whether another connection's lock stopped it (SQLITE_BUSY, SQLITE_LOCKED):
    /// the same work may succeed once the other program lets go.
    bool isBusy() const noexcept;
    /// Whether `failure` holds such an error.
    static bool isBusy(const std::exception_ptr &failure);

private:
    int m_code;
    int m_extendedCode;
    QString m_message;
};

/// The migrator met a database it cannot bring up to date safely, such as a file
/// that records migrations this build does not know (written by a newer version),
/// or a migration that failed. Code and extended code are SQLITE_ERROR, or the
/// failing statement's.
class DatabaseMigrationError : public DatabaseError
{
public:
    explicit DatabaseMigrationError(const QString &message);
    /// A failed migration: `message` says which and why; the codes are `cause`'s.
    DatabaseMigrationError(const QString &message, const DatabaseError &cause);
    /// A file a newer version wrote (it records every migration this build
    /// knows and more): this build leaves it as it is.
    static DatabaseMigrationError newerVersion(const QString &message);
    bool isWrittenByNewerVersion() const noexcept { return m_newerVersion; }
    /// Whether `failure` holds such an error.
    static bool isWrittenByNewerVersion(const std::exception_ptr &failure);

private:
    bool m_newerVersion = false;
};

} // namespace ferrick::platform

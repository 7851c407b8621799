#pragma once

#include "Platform/database/DatabaseRow.h"
#include "Platform/database/DatabaseValue.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace SQLite {
class Database;
class Statement;
}

namespace ferrick::platform {

using DatabaseArguments = std::vector<DatabaseValue>;

/// The one connection of a DatabaseQueue, handed to the blocks the queue runs.
/// Only valid inside such a block, on the queue's thread. Every statement takes
/// its values as positional arguments (`?`), bound in order; the count of
/// arguments must match the statement's parameters. Failures throw DatabaseError.
class DatabaseConnection
{
public:
    DatabaseConnection(const DatabaseConnection &) = delete;
    DatabaseConnection &operator=(const DatabaseConnection &) = delete;
    ~DatabaseConnection();

    /// Runs a script of one or more statements without arguments (schema
    /// scripts, PRAGMAs, VACUUM).
    void executeScript(const QString &sql);
    /// Runs one statement to completion; returns the number of rows it changed.
    qint64 execute(const QString &sql, const DatabaseArguments &arguments = {});
    /// Runs one statement and decodes every row it yields.
    std::vector<DatabaseRow> query(const QString &sql, const DatabaseArguments &arguments = {});
    /// The first row, or none when the statement yields no row.
    std::optional<DatabaseRow> queryOne(const QString &sql, const DatabaseArguments &arguments = {});
    /// The first column of the first row; NULL when there is no row.
    DatabaseValue scalar(const QString &sql, const DatabaseArguments &arguments = {});

    qint64 lastInsertRowId() const;
    /// Whether a transaction is open on the connection.
    bool isInTransaction() const;
    /// The most `?` parameters one statement may have on this connection.
    int parameterLimit() const;
    /// Lowers the parameter limit (a statement with more fails); for tests of
    /// code that splits long lists.
    void setParameterLimit(int limit);

private:
    friend class DatabaseQueue;
    explicit DatabaseConnection(std::unique_ptr<SQLite::Database> database);

    SQLite::Statement &prepare(const QString &sql, const DatabaseArguments &arguments);

    std::unique_ptr<SQLite::Database> m_database;
    // Prepared statements are kept per SQL text: the same few statements run
    // thousands of times, and preparing is most of the cost of a small one.
    QHash<QString, std::shared_ptr<SQLite::Statement>> m_statements;
};

} // namespace ferrick::platform

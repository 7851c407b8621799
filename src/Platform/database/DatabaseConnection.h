#pragma once

#include "Platform/database/DatabaseRow.h"
#include "Platform/database/DatabaseValue.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3_stmt;

namespace SQLite {
class Database;
}

namespace ferrick::platform {

using DatabaseArguments = std::vector<DatabaseValue>;

/// One row of a running statement, read in place: valid only inside the
/// DatabaseConnection::forEachRow call that hands it over. Reading a column
/// copies nothing but what is asked for; the types read as DatabaseValue's do.
class DatabaseRowView
{
public:
    int columnCount() const;
    /// The index of the column SQLite reports under `name` (the alias when the
    /// statement gives one). Throws DatabaseError (SQLITE_RANGE) when there is none.
    int columnIndex(const QString &name) const;

    bool isNull(int index) const;
    /// The column as a value (NULL, INTEGER, REAL, TEXT or BLOB).
    DatabaseValue value(int index) const;
    /// TEXT; none for any other type.
    std::optional<QString> text(int index) const;
    /// TEXT as its UTF-8 bytes, valid until the next row; none for any other type.
    std::optional<QByteArrayView> utf8(int index) const;
    /// INTEGER as is, REAL truncated toward zero when in range; none otherwise.
    std::optional<qint64> integer(int index) const;
    /// REAL or INTEGER as a double; none otherwise.
    std::optional<double> real(int index) const;

private:
    friend class DatabaseConnection;
    explicit DatabaseRowView(sqlite3_stmt *statement);
    int checkedIndex(int index) const;

    sqlite3_stmt *m_statement;
    int m_columns;
};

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
    /// Runs one statement and hands each row to `row` as it is stepped to,
    /// without keeping any; for long results read once. `row` may run other
    /// statements, not this one.
    void forEachRow(const QString &sql, const DatabaseArguments &arguments,
                    const std::function<void(const DatabaseRowView &row)> &row);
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

    /// The cached statement of `sql` with `arguments` bound; prepared on first use.
    std::shared_ptr<sqlite3_stmt> prepare(const QString &sql, const DatabaseArguments &arguments);
    /// How long a statement waits for another process's lock before failing with SQLITE_BUSY.
    void setBusyTimeout(int milliseconds);
    bool step(sqlite3_stmt *statement);

    std::unique_ptr<SQLite::Database> m_database;
    // Prepared statements are kept per SQL text: the same few statements run
    // thousands of times, and preparing is most of the cost of a small one.
    QHash<QString, std::shared_ptr<sqlite3_stmt>> m_statements;
};

} // namespace ferrick::platform

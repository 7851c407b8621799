#include "Platform/database/DatabaseConnection.h"

#include "Platform/database/DatabaseError.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <string>

namespace ferrick::platform {

namespace {

constexpr int maxCachedStatements = 64;

[[noreturn]] void rethrowAsDatabaseError(const SQLite::Exception &e)
{
    throw DatabaseError(e.getErrorCode(), e.getExtendedErrorCode(), QString::fromUtf8(e.what()));
}

// Resets a cached statement however the caller leaves, so that no statement
// stays active (an active statement keeps its read lock and blocks COMMIT).
struct StatementReset {
    SQLite::Statement &statement;
    ~StatementReset()
    {
        statement.tryReset();
        try {
            statement.clearBindings(); // drops the pointers to the caller's blobs
        } catch (const SQLite::Exception &) {
        }
    }
};

DatabaseValue columnValue(const SQLite::Column &column)
{
    switch (column.getType()) {
    case SQLITE_INTEGER:
        return DatabaseValue(qint64(column.getInt64()));
    case SQLITE_FLOAT:
        return DatabaseValue(column.getDouble());
    case SQLITE_TEXT: {
        const char *text = column.getText();
        return DatabaseValue(QString::fromUtf8(text, column.getBytes()));
    }
    case SQLITE_BLOB: {
        const auto *blob = static_cast<const char *>(column.getBlob());
        const int size = column.getBytes();
        return DatabaseValue(size > 0 ? QByteArray(blob, size) : QByteArray(""));
    }
    default:
        return DatabaseValue();
    }
}

} // namespace

DatabaseConnection::DatabaseConnection(std::unique_ptr<SQLite::Database> database)
    : m_database(std::move(database))
{
}

DatabaseConnection::~DatabaseConnection()
{
    // Statements must be finalised before the connection closes.
    m_statements.clear();
}

void DatabaseConnection::executeScript(const QString &sql)
{
    try {
        m_database->exec(sql.toUtf8().constData());
    } catch (const SQLite::Exception &e) {
        rethrowAsDatabaseError(e);
    }
}

SQLite::Statement &DatabaseConnection::prepare(const QString &sql, const DatabaseArguments &arguments)
{
    try {
        auto it = m_statements.find(sql);
        if (it == m_statements.end()) {
            if (m_statements.size() >= maxCachedStatements)
                m_statements.clear();
            it = m_statements.insert(sql, std::make_shared<SQLite::Statement>(*m_database, sql.toStdString()));
        }
        SQLite::Statement &statement = **it;
        const int parameterCount = statement.getBindParameterCount();
        if (parameterCount != int(arguments.size()))
            throw DatabaseError(SQLITE_RANGE, SQLITE_RANGE,
                                QStringLiteral("statement takes %1 arguments, %2 given: %3")
                                    .arg(parameterCount)
                                    .arg(arguments.size())
                                    .arg(sql));
        for (int i = 0; i < int(arguments.size()); ++i) {
            const int index = i + 1;
            const auto &storage = arguments[size_t(i)].storage();
            if (const auto *integer = std::get_if<qint64>(&storage)) {
                statement.bind(index, int64_t(*integer));
            } else if (const auto *real = std::get_if<double>(&storage)) {
                statement.bind(index, *real);
            } else if (const auto *text = std::get_if<QString>(&storage)) {
                statement.bind(index, text->toStdString());
            } else if (const auto *blob = std::get_if<QByteArray>(&storage)) {
                // constData() is never null, so an empty array binds as an empty
                // BLOB rather than NULL. The array outlives the statement's run.
                statement.bindNoCopy(index, blob->constData(), int(blob->size()));
            } else {
                statement.bind(index);
            }
        }
        return statement;
    } catch (const SQLite::Exception &e) {
        rethrowAsDatabaseError(e);
    }
}

qint64 DatabaseConnection::execute(const QString &sql, const DatabaseArguments &arguments)
{
    auto &statement = prepare(sql, arguments);
    StatementReset reset{statement};
    try {
        while (statement.executeStep()) {
        }
        return sqlite3_changes64(m_database->getHandle());
    } catch (const SQLite::Exception &e) {
        rethrowAsDatabaseError(e);
    }
}

std::vector<DatabaseRow> DatabaseConnection::query(const QString &sql, const DatabaseArguments &arguments)
{
    auto &statement = prepare(sql, arguments);
    StatementReset reset{statement};
    try {
        const int columns = statement.getColumnCount();
        auto names = std::make_shared<QStringList>();
        for (int c = 0; c < columns; ++c)
            names->append(QString::fromUtf8(statement.getColumnName(c)));
        std::vector<DatabaseRow> rows;
        while (statement.executeStep()) {
            std::vector<DatabaseValue> values;
            values.reserve(size_t(columns));
            for (int c = 0; c < columns; ++c)
                values.push_back(columnValue(statement.getColumn(c)));
            rows.emplace_back(names, std::move(values));
        }
        return rows;
    } catch (const SQLite::Exception &e) {
        rethrowAsDatabaseError(e);
    }
}

std::optional<DatabaseRow> DatabaseConnection::queryOne(const QString &sql, const DatabaseArguments &arguments)
{
    auto rows = query(sql, arguments);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

DatabaseValue DatabaseConnection::scalar(const QString &sql, const DatabaseArguments &arguments)
{
    const auto row = queryOne(sql, arguments);
    if (!row || row->columnCount() == 0)
        return DatabaseValue();
    return row->value(0);
}

qint64 DatabaseConnection::lastInsertRowId() const
{
    return m_database->getLastInsertRowid();
}

bool DatabaseConnection::isInTransaction() const
{
    return sqlite3_get_autocommit(m_database->getHandle()) == 0;
}

int DatabaseConnection::parameterLimit() const
{
    return sqlite3_limit(m_database->getHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
}

void DatabaseConnection::setParameterLimit(int limit)
{
    sqlite3_limit(m_database->getHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, limit);
}

} // namespace ferrick::platform

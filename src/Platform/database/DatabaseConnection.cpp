/*
 * Runs SQL on one SQLite connection and turns SQLite's results and failures into Qt values and
 * DatabaseError. A statement with arguments goes through prepare(), which takes it from the cache
 * or compiles it and binds the values, then through step() until it is done; a StatementReset then
 * readies it for its next use. query() is built on forEachRow(), queryOne() on query() and
 * scalar() on queryOne(), so a change to row reading reaches them all. Scripts bypass the cache
 * and run through SQLiteCpp.
 */
#include "Platform/database/DatabaseConnection.h"

#include "Platform/database/DatabaseError.h"
#ifdef ONDREL_MAIN_THREAD_DATABASE_WATCH
#include "Platform/database/MainThreadDatabaseUse.h"
#endif

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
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
    sqlite3_stmt *statement;
    ~StatementReset()
    {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement); // drops the pointers to the caller's blobs
    }
};

/// SQLite's answer `code` on `db` as a DatabaseError, with the connection's message.
[[noreturn]] void throwFailure(sqlite3 *db, int code)
{
    throw DatabaseError(code, sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

// The column's value read straight from the statement: SQLite's own column
// object costs a shared pointer per column, which a long result pays per cell.
DatabaseValue columnValue(sqlite3_stmt *statement, int index)
{
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
        return DatabaseValue(qint64(sqlite3_column_int64(statement, index)));
    case SQLITE_FLOAT:
        return DatabaseValue(sqlite3_column_double(statement, index));
    case SQLITE_TEXT: {
        // The text is fetched before its size: fetching may convert it to UTF-8, and
        // sqlite3_column_bytes() then counts the converted bytes.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, index));
        return DatabaseValue(QString::fromUtf8(text, sqlite3_column_bytes(statement, index)));
    }
    case SQLITE_BLOB: {
        const auto *blob = static_cast<const char *>(sqlite3_column_blob(statement, index));
        const int size = sqlite3_column_bytes(statement, index);
        // SQLite returns a null pointer for a zero-length BLOB; QByteArray("") is empty without
        // being null.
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
#ifdef ONDREL_MAIN_THREAD_DATABASE_WATCH
    MainThreadDatabaseUse::noteStatement(m_database->getHandle(), sql);
#endif
    try {
        // Execution stops at the first statement that fails. What ran before it stays in effect
        // unless a transaction around it is rolled back.
        m_database->exec(sql.toUtf8().constData());
    } catch (const SQLite::Exception &e) {
        rethrowAsDatabaseError(e);
    }
}

std::shared_ptr<sqlite3_stmt> DatabaseConnection::prepare(const QString &sql, const DatabaseArguments &arguments)
{
    sqlite3 *db = m_database->getHandle();
#ifdef ONDREL_MAIN_THREAD_DATABASE_WATCH
    MainThreadDatabaseUse::noteStatement(db, sql);
#endif
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        // The 65th distinct SQL text empties the whole cache rather than pushing out one entry, so
        // no order of use has to be tracked.
        if (m_statements.size() >= maxCachedStatements)
            m_statements.clear();
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt *made = nullptr;
        if (const int code = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &made, nullptr); code != SQLITE_OK)
            throwFailure(db, code);
        // Blank text or a lone comment compiles with SQLITE_OK but yields no statement, and a null
        // one must not enter the cache.
        if (!made)
            throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("no statement in: %1").arg(sql));
        it = m_statements.insert(sql, std::shared_ptr<sqlite3_stmt>(made, sqlite3_finalize));
    }
    // The caller holds the statement while it runs: a statement prepared
    // meanwhile may empty the cache.
    std::shared_ptr<sqlite3_stmt> prepared = *it;
    sqlite3_stmt *statement = prepared.get();
    // SQLite reads an unbound parameter as NULL and runs anyway, so a wrong count has to be caught
    // here. "a = ? AND b = ?" needs two arguments; with one it throws before anything is bound.
    const int parameterCount = sqlite3_bind_parameter_count(statement);
    if (parameterCount != int(arguments.size()))
        throw DatabaseError(SQLITE_RANGE, SQLITE_RANGE,
                            QStringLiteral("statement takes %1 arguments, %2 given: %3")
                                .arg(parameterCount)
                                .arg(arguments.size())
                                .arg(sql));
    for (int i = 0; i < int(arguments.size()); ++i) {
        const int index = i + 1;
        const auto &storage = arguments[size_t(i)].storage();
        int code = SQLITE_OK;
        if (const auto *integer = std::get_if<qint64>(&storage)) {
            code = sqlite3_bind_int64(statement, index, sqlite3_int64(*integer));
        } else if (const auto *real = std::get_if<double>(&storage)) {
            code = sqlite3_bind_double(statement, index, *real);
        } else if (const auto *text = std::get_if<QString>(&storage)) {
            const QByteArray utf8 = text->toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since `utf8` is gone before the
            // statement is stepped.
            code = sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        } else if (const auto *blob = std::get_if<QByteArray>(&storage)) {
            // constData() is never null, so an empty array binds as an empty
            // BLOB rather than NULL. The array outlives the statement's run.
            code = sqlite3_bind_blob(statement, index, blob->constData(), int(blob->size()), SQLITE_STATIC);
        } else {
            code = sqlite3_bind_null(statement, index);
        }
        if (code != SQLITE_OK) {
            // The caller's StatementReset does not exist until this method returns, so the
            // bindings made so far are dropped here. Otherwise the cached statement would keep
            // pointers to the caller's blobs.
            sqlite3_clear_bindings(statement);
            throwFailure(db, code);
        }
    }
    return prepared;
}

/// Steps `statement` once: true for a row, false when it is done.
bool DatabaseConnection::step(sqlite3_stmt *statement)
{
    const int code = sqlite3_step(statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    // A lock that outlasts the busy timeout arrives here as SQLITE_BUSY, which
    // DatabaseError::isBusy() recognises.
    throwFailure(m_database->getHandle(), code);
}

qint64 DatabaseConnection::execute(const QString &sql, const DatabaseArguments &arguments)
{
    const std::shared_ptr<sqlite3_stmt> statement = prepare(sql, arguments);
    // Declared after `statement` and so destroyed before it: the reset still has a live handle
    // even when the cache has let go of it.
    StatementReset reset{statement.get()};
    // Rows, such as those of a RETURNING clause, are stepped past and dropped; the statement has
    // finished only at SQLITE_DONE.
    while (step(statement.get())) {
    }
    return sqlite3_changes64(m_database->getHandle());
}

void DatabaseConnection::forEachRow(const QString &sql, const DatabaseArguments &arguments,
                                    const std::function<void(const DatabaseRowView &row)> &row)
{
    const std::shared_ptr<sqlite3_stmt> statement = prepare(sql, arguments);
    StatementReset reset{statement.get()};
    // One view serves the whole run. It refers to the statement, not to a row, so its readings
    // change with each step.
    const DatabaseRowView view(statement.get());
    while (step(statement.get()))
        row(view);
}

std::vector<DatabaseRow> DatabaseConnection::query(const QString &sql, const DatabaseArguments &arguments)
{
    std::vector<DatabaseRow> rows;
    std::shared_ptr<const QStringList> names;
    forEachRow(sql, arguments, [&](const DatabaseRowView &row) {
        const int columns = row.columnCount();
        // The names are read on the first row and shared by all rows: 1000 rows of 5 columns
        // convert 5 names, not 5000.
        if (!names) {
            auto list = std::make_shared<QStringList>();
            for (int c = 0; c < columns; ++c)
                list->append(QString::fromUtf8(sqlite3_column_name(row.m_statement, c)));
            names = std::move(list);
        }
        std::vector<DatabaseValue> values;
        values.reserve(size_t(columns));
        for (int c = 0; c < columns; ++c)
            values.push_back(columnValue(row.m_statement, c));
        rows.emplace_back(names, std::move(values));
    });
    return rows;
}

std::optional<DatabaseRow> DatabaseConnection::queryOne(const QString &sql, const DatabaseArguments &arguments)
{
    // Every row is stepped to and decoded before the first is taken, so a long result is cheaper
    // with LIMIT 1 in its SQL.
    auto rows = query(sql, arguments);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

DatabaseValue DatabaseConnection::scalar(const QString &sql, const DatabaseArguments &arguments)
{
    // No row and a NULL in the first column look alike to the caller; queryOne() tells them apart.
    const auto row = queryOne(sql, arguments);
    if (!row || row->columnCount() == 0)
        return DatabaseValue();
    return row->value(0);
}

// Borrows the statement: forEachRow() keeps it alive and resets it afterwards, so a view must not
// be kept beyond that call.
DatabaseRowView::DatabaseRowView(sqlite3_stmt *statement)
    : m_statement(statement)
    , m_columns(sqlite3_column_count(statement))
{
}

int DatabaseRowView::columnCount() const
{
    return m_columns;
}

int DatabaseRowView::columnIndex(const QString &name) const
{
    const QByteArray utf8 = name.toUtf8();
    // The comparison is exact, case included, and the leftmost of several equal names wins. It
    // scans on each call, so long results are better read by an index looked up once.
    for (int c = 0; c < m_columns; ++c)
        if (const char *column = sqlite3_column_name(m_statement, c); column && utf8 == column)
            return c;
    throw DatabaseError(SQLITE_RANGE, SQLITE_RANGE, QStringLiteral("no result column named \"%1\"").arg(name));
}

int DatabaseRowView::checkedIndex(int index) const
{
    // SQLite does not define what reading a column out of range gives. With 3 columns, 0 to 2 pass
    // while -1 and 3 throw.
    if (index < 0 || index >= m_columns)
        throw DatabaseError(SQLITE_RANGE, SQLITE_RANGE, QStringLiteral("no result column at index %1").arg(index));
    return index;
}

bool DatabaseRowView::isNull(int index) const
{
    return sqlite3_column_type(m_statement, checkedIndex(index)) == SQLITE_NULL;
}

DatabaseValue DatabaseRowView::value(int index) const
{
    return columnValue(m_statement, checkedIndex(index));
}

std::optional<QString> DatabaseRowView::text(int index) const
{
    const std::optional<QByteArrayView> bytes = utf8(index);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(bytes->data(), bytes->size());
}

std::optional<QByteArrayView> DatabaseRowView::utf8(int index) const
{
    // The type is tested before the text is fetched, because SQLite would convert a number on
    // request and 42 would come back as "42".
    if (sqlite3_column_type(m_statement, checkedIndex(index)) != SQLITE_TEXT)
        return std::nullopt;
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, index));
    return QByteArrayView(text, sqlite3_column_bytes(m_statement, index));
}

std::optional<qint64> DatabaseRowView::integer(int index) const
{
    switch (sqlite3_column_type(m_statement, checkedIndex(index))) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(m_statement, index));
    // Uses DatabaseValue's own conversion, so a REAL gives the same integer here as through
    // value().
    case SQLITE_FLOAT:
        return DatabaseValue(sqlite3_column_double(m_statement, index)).toInteger();
    default:
        return std::nullopt;
    }
}

std::optional<double> DatabaseRowView::real(int index) const
{
    switch (sqlite3_column_type(m_statement, checkedIndex(index))) {
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    case SQLITE_INTEGER:
        return double(sqlite3_column_int64(m_statement, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, index);
    default:
        return std::nullopt;
    }
}

qint64 DatabaseConnection::lastInsertRowId() const
{
    return m_database->getLastInsertRowid();
}

bool DatabaseConnection::isInTransaction() const
{
    // Autocommit is off only while a transaction is open. SQLite is asked each time because some
    // errors roll a transaction back by themselves, which a flag kept here would miss.
    return sqlite3_get_autocommit(m_database->getHandle()) == 0;
}

int DatabaseConnection::parameterLimit() const
{
    // A new limit of -1 leaves the setting alone and returns the current one.
    return sqlite3_limit(m_database->getHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
}

void DatabaseConnection::setBusyTimeout(int milliseconds)
{
    // Zero or less turns waiting off, so a held lock fails at once.
    sqlite3_busy_timeout(m_database->getHandle(), milliseconds);
}

void DatabaseConnection::setParameterLimit(int limit)
{
    // SQLite cuts a value above its compiled-in maximum down to that maximum, and ignores a
    // negative one.
    sqlite3_limit(m_database->getHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, limit);
}

} // namespace ferrick::platform

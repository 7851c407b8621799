/*
 * Keeps one result row's values beside a shared list of column names and looks values up by
 * position or by name.
 */
#include "Platform/database/DatabaseRow.h"

#include "Platform/database/DatabaseError.h"

#include <sqlite3.h>

namespace ferrick::platform {

DatabaseRow::DatabaseRow(std::shared_ptr<const QStringList> columnNames, std::vector<DatabaseValue> values)
    : m_columnNames(std::move(columnNames))
    , m_values(std::move(values))
{
}

const DatabaseValue &DatabaseRow::value(int index) const
{
    if (index < 0 || index >= columnCount())
        throw DatabaseError(SQLITE_RANGE, SQLITE_RANGE, QStringLiteral("no result column at index %1").arg(index));
    return m_values[size_t(index)];
}

const DatabaseValue &DatabaseRow::value(const QString &column) const
{
    // The first exact, case-sensitive match wins when names repeat. Its position indexes the
    // values directly, so both lists must have the same order and length.
    const auto index = m_columnNames->indexOf(column);
    if (index < 0)
        throw DatabaseError(SQLITE_RANGE, SQLITE_RANGE, QStringLiteral("no result column named \"%1\"").arg(column));
    return m_values[size_t(index)];
}

} // namespace ferrick::platform

#pragma once

#include "Platform/database/DatabaseValue.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace ferrick::platform {

/// One decoded result row. Columns are found by index or by the name SQLite
/// reports for them (the alias when the statement gives one). Asking for a
/// column that is not there throws DatabaseError (SQLITE_RANGE): that is a
/// programming mistake in the statement, not a data problem.
class DatabaseRow
{
public:
    DatabaseRow(std::shared_ptr<const QStringList> columnNames, std::vector<DatabaseValue> values);

    int columnCount() const { return int(m_values.size()); }
    const QStringList &columnNames() const { return *m_columnNames; }

    const DatabaseValue &value(int index) const;
    const DatabaseValue &value(const QString &column) const;

    bool isNull(const QString &column) const { return value(column).isNull(); }
    /// The integer; NULL and non-numeric values read as 0.
    qint64 integer(const QString &column) const { return value(column).toInteger().value_or(0); }
    /// The real; NULL and non-numeric values read as 0.
    double real(const QString &column) const { return value(column).toReal().value_or(0.0); }
    /// Text; NULL reads as the empty string.
    QString text(const QString &column) const { return value(column).toText().value_or(QString()); }
    /// Text, or none for NULL (and for values of another type).
    std::optional<QString> optionalText(const QString &column) const { return value(column).toText(); }
    /// Bytes, or none for NULL.
    std::optional<QByteArray> optionalBlob(const QString &column) const { return value(column).toBlob(); }

private:
    std::shared_ptr<const QStringList> m_columnNames;
    std::vector<DatabaseValue> m_values;
};

} // namespace ferrick::platform

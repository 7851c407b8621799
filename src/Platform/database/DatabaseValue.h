#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>

namespace ferrick::platform {

/// One SQLite value: NULL, INTEGER, REAL, TEXT or BLOB. Used both for statement
/// arguments (always bound, never formatted into SQL) and for decoded columns.
/// Conversions: bool binds as 1/0; an empty QString binds as empty TEXT and an
/// empty QByteArray as an empty BLOB (never NULL); std::nullopt binds NULL.
class DatabaseValue
{
public:
    using Storage = std::variant<std::monostate, qint64, double, QString, QByteArray>;

    DatabaseValue() = default;
    DatabaseValue(std::nullptr_t) { }
    DatabaseValue(bool value)
        : m_storage(qint64(value ? 1 : 0))
    {
    }
    template<typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    DatabaseValue(T value)
        : m_storage(qint64(value))
    {
    }
    DatabaseValue(double value)
        : m_storage(value)
    {
    }
    DatabaseValue(const QString &value)
        : m_storage(value)
    {
    }
    /// UTF-8 text.
    DatabaseValue(const char *utf8)
        : m_storage(QString::fromUtf8(utf8))
    {
    }
    DatabaseValue(const QByteArray &value)
        : m_storage(value)
    {
    }
    template<typename T>
    DatabaseValue(const std::optional<T> &value)
    {
        if (value)
            *this = DatabaseValue(*value);
    }

    const Storage &storage() const { return m_storage; }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_storage); }
    bool isInteger() const { return std::holds_alternative<qint64>(m_storage); }
    bool isReal() const { return std::holds_alternative<double>(m_storage); }
    bool isText() const { return std::holds_alternative<QString>(m_storage); }
    bool isBlob() const { return std::holds_alternative<QByteArray>(m_storage); }

    /// INTEGER as is, REAL truncated toward zero when in range; none otherwise.
    std::optional<qint64> toInteger() const;
    /// REAL or INTEGER as a double; none otherwise.
    std::optional<double> toReal() const;
    /// TEXT; none otherwise.
    std::optional<QString> toText() const;
    /// BLOB (or TEXT as its UTF-8 bytes); none otherwise.
    std::optional<QByteArray> toBlob() const;

    friend bool operator==(const DatabaseValue &, const DatabaseValue &) = default;

private:
    Storage m_storage;
};

} // namespace ferrick::platform

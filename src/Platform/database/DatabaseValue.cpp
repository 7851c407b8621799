/*
 * Converts a stored value to the type a caller asks for, answering none when the stored type does
 * not fit.
 */
#include "Platform/database/DatabaseValue.h"

#include <cmath>
#include <limits>

namespace ferrick::platform {

std::optional<qint64> DatabaseValue::toInteger() const
{
    if (const auto *i = std::get_if<qint64>(&m_storage))
        return *i;
    if (const auto *d = std::get_if<double>(&m_storage)) {
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        constexpr double limit = 9223372036854775808.0;
        // Converting NaN, infinity or an out-of-range double to an integer is undefined in C++, so
        // the range is tested first: 2.9 gives 2, -2.9 gives -2, and exactly -2^63 gives none.
        if (std::isfinite(*d) && *d > -limit && *d < limit)
            return qint64(*d);
    }
    return std::nullopt;
}

std::optional<double> DatabaseValue::toReal() const
{
    if (const auto *d = std::get_if<double>(&m_storage))
        return *d;
    // Integers beyond 2^53 in magnitude may be rounded to a nearby double.
    if (const auto *i = std::get_if<qint64>(&m_storage))
        return double(*i);
    return std::nullopt;
}

std::optional<QString> DatabaseValue::toText() const
{
    if (const auto *s = std::get_if<QString>(&m_storage))
        return *s;
    return std::nullopt;
}

std::optional<QByteArray> DatabaseValue::toBlob() const
{
    if (const auto *b = std::get_if<QByteArray>(&m_storage))
        return *b;
    if (const auto *s = std::get_if<QString>(&m_storage))
        return s->toUtf8();
    return std::nullopt;
}

} // namespace ferrick::platform

#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <vector>

namespace ferrick::core {

/// One case of an enumeration with a raw value: its C++ value, the raw string
/// the stored data and peers use, and the text shown to people (may be empty).
template<typename E>
struct EnumCase {
    E value;
    const char16_t *raw;
    const char16_t *displayName = u"";
};

/// Specialise for each enumeration with raw values:
///   template<> struct EnumTraits<ModuleID> {
///       static constexpr std::array cases = { EnumCase<ModuleID>{ModuleID::Hub, u"M1", u"Hub"}, ... };
///   };
/// The order of `cases` is the enumeration's declaration order.
template<typename E>
struct EnumTraits;

template<typename E>
std::vector<E> allCases()
{
    std::vector<E> result;
    result.reserve(EnumTraits<E>::cases.size());
    for (const auto &c : EnumTraits<E>::cases)
        result.push_back(c.value);
    return result;
}

template<typename E>
const EnumCase<E> *enumCase(E value)
{
    for (const auto &c : EnumTraits<E>::cases)
        if (c.value == value)
            return &c;
    return nullptr;
}

/// The raw value of `value`; empty for a value outside the table.
template<typename E>
QString rawValue(E value)
{
    const auto *c = enumCase(value);
    return c ? QString::fromUtf16(c->raw) : QString();
}

/// The display name of `value`; empty for a value outside the table.
template<typename E>
QString displayName(E value)
{
    const auto *c = enumCase(value);
    return c ? QString::fromUtf16(c->displayName) : QString();
}

/// The case whose raw value equals `raw` exactly (case-sensitive, no trimming).
template<typename E>
std::optional<E> fromRaw(QStringView raw)
{
    for (const auto &c : EnumTraits<E>::cases)
        if (raw == QStringView(c.raw))
            return c.value;
    return std::nullopt;
}

} // namespace ferrick::core

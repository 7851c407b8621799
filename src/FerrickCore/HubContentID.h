#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QUuid>

#include <functional>
#include <optional>

namespace ferrick::core {

/// The identity of one piece of hub content. Callers make a fresh one for each
/// new piece (`make()`) and keep it to update or dismiss the content later.
struct HubContentID {
    QUuid value;

    /// A new random identifier.
    static HubContentID make() { return {QUuid::createUuid()}; }

    /// {"value": "<36-character hyphenated UUID>"}.
    QJsonObject toJson() const;
    /// The identifier of an object whose "value" member is a UUID string;
    /// nothing when the member is missing, not a string or not a UUID.
    static std::optional<HubContentID> fromJson(const QJsonObject &object);

    friend bool operator==(const HubContentID &, const HubContentID &) = default;
};

inline size_t qHash(const HubContentID &id, size_t seed = 0) noexcept
{
    return qHash(id.value, seed);
}

} // namespace ferrick::core

template<>
struct std::hash<ferrick::core::HubContentID> {
    std::size_t operator()(const ferrick::core::HubContentID &id) const noexcept { return qHash(id.value, 0); }
};

/*
 * Turns the window's place into a two-number array in the defaults and back. Reading is strict:
 * one bad element or a wrong count discards the whole place, so a caller gets a complete point or
 * none.
 */
#include "FerrickPermissions/WelcomeWindowPlaceStore.h"

#include "Platform/DefaultsStore.h"

#include <QVariantList>

#include <cmath>

namespace ferrick::permissions {

namespace {

/// A finite number stored as a number (an integer or a double; never a Boolean).
std::optional<double> coordinate(const QVariant &value)
{
    // Looks at the stored type because QVariant's own conversion would turn true into 1 and the
    // text "5" into 5.
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return double(value.toLongLong());
    case QMetaType::Double: {
        const double number = value.toDouble();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<core::Point> WelcomeWindowPlaceStore::place() const
{
    const std::optional<QVariantList> stored = m_defaults.arrayValue(key);
    // A longer array is refused as well, not cut to its first two values.
    if (!stored || stored->size() != 2)
        return std::nullopt;
    const std::optional<double> x = coordinate(stored->at(0));
    const std::optional<double> y = coordinate(stored->at(1));
    if (!x || !y)
        return std::nullopt;
    return core::Point{*x, *y};
}

void WelcomeWindowPlaceStore::setPlace(std::optional<core::Point> place)
{
    if (!place) {
        m_defaults.removeValue(key);
        return;
    }
    // The order x, y must match the reading order in place().
    m_defaults.setValue(key, QVariantList{place->x, place->y});
}

} // namespace ferrick::permissions

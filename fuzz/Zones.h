#pragma once

// The calendar targets' fixed moment and zones (one with a daylight-saving
// change, one far east, one without an offset).

#include <QByteArray>
#include <QTimeZone>

#include <cstdint>

namespace fuzz {

/// 2024-03-31 00:30 UTC: the night the clocks go forward in Europe.
inline constexpr double now = 1711845000;

inline QTimeZone zone(std::uint8_t pick)
{
    static const QTimeZone zones[] = {QTimeZone(QByteArrayLiteral("Europe/Berlin")),
                                      QTimeZone(QByteArrayLiteral("Pacific/Kiritimati")),
                                      QTimeZone(QByteArrayLiteral("UTC")), QTimeZone(QByteArrayLiteral("America/St_Johns"))};
    return zones[pick % 4];
}

} // namespace fuzz

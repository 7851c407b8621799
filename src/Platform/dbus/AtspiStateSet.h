#pragma once

#include <QtGlobal>

#include <optional>

class QDBusArgument;

namespace ferrick::platform {

/// An accessible object's state set as AT-SPI sends it ("au": two 32-bit words,
/// low word first) folded into 64 bits; none when the argument is not that.
std::optional<quint64> atspiStateBits(const QDBusArgument &list);

} // namespace ferrick::platform

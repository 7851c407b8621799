#pragma once

#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace ferrick::core {

/// Number readers for text that other processes write: exact, locale-free,
/// never throwing and never overflowing.
namespace NumberParsing {

/// A base-10 integer: an optional "+" or "-", then one or more ASCII digits and
/// nothing else (no blanks). Nothing when malformed or outside qint64.
std::optional<qint64> parseInteger(QStringView text);

/// A decimal floating-point number (optional sign, digits with an optional
/// fraction and exponent; "inf" and "nan" as well), nothing else around it.
/// Nothing when malformed or out of range.
std::optional<double> parseDouble(QStringView text);

} // namespace NumberParsing

} // namespace ferrick::core

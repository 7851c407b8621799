#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

/// A reader of XML property lists that keeps value types:
/// <true/>/<false/> → bool, <integer> → qint64, <real> → double,
/// <string> → QString, <data> → QByteArray (base64), <date> → QDateTime (UTC),
/// <array> → QVariantList, <dict> → QVariantMap. A boolean true is never the
/// string "YES" and an integer is never a double.
///
/// The document's root value must be a dictionary. Anything malformed — not
/// well-formed XML, an unknown element, a number that does not parse or does
/// not fit, bad base64, an invalid date, a key without a value, a key given
/// twice, nesting deeper than 256 levels — yields nullopt; nothing throws.
/// External entities are never fetched.
namespace ferrick::platform::PropertyList {

/// Reads the file at `path`. A missing or unreadable file, or one larger than
/// 16 MiB, yields nullopt. Failures are logged with their cause.
std::optional<QVariantMap> readFile(const QString &path);

/// Parses a property list held in memory.
std::optional<QVariantMap> parse(const QByteArray &xml);

} // namespace ferrick::platform::PropertyList

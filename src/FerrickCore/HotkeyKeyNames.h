#pragma once

#include <QString>

#include <optional>

namespace ferrick::core {

/// The names of the keys a shortcut may be recorded with: the 26 letters, the
/// ten digits, Space, Tab, Return, Delete, Escape and the four arrows, keyed by
/// virtual key code. The tables are built once, thread-safely, on first use.
namespace HotkeyKeyNames {

/// The display name of `keyCode` ("A", "1", "Space", "Left" …), or "Key " and
/// the decimal code for a key outside the table ("Key 122").
QString name(quint16 keyCode);

/// The key code of a display name, compared upper-cased ("space", "Space" and
/// "SPACE" all give 49); nothing for a name outside the table.
std::optional<quint16> keyCode(const QString &name);

} // namespace HotkeyKeyNames

} // namespace ferrick::core

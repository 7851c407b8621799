#pragma once

#include "FerrickCore/HotkeyCombination.h"
#include "FerrickCore/HotkeyRejection.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace ferrick::core {

/// Pure decisions for shortcut recorders: whether a chord can be used, and free
/// alternatives known to reach the application.
namespace HotkeyValidator {

/// Chords the Linux desktops bind by default, each with what they use it for.
const QHash<HotkeyCombination, QString> &systemReserved();

/// Chords measured to arrive at the application, in the order they are offered:
/// ⌃⌥D, ⌃⌥⌘D, ⇧⌘D, ⇧⌘J, ⌥⌘Y.
const QList<HotkeyCombination> &measuredToArrive();

/// Why `combination` cannot be used, or nothing when it can. `takenBy` maps each
/// chord held by another of our shortcuts to that shortcut's name (the caller
/// leaves out the shortcut being edited). First match wins: needs a modifier,
/// key not supported, reserved by the system, used by our own.
std::optional<HotkeyRejection> rejection(const HotkeyCombination &combination,
                                         const QHash<HotkeyCombination, QString> &takenBy);

/// At most `limit` chords of `measuredToArrive()`, in its order, that differ from
/// `replacing` and are accepted by `rejection`. Empty for a limit of 0 or less.
QList<HotkeyCombination> suggestions(const HotkeyCombination &replacing,
                                     const QHash<HotkeyCombination, QString> &takenBy, int limit);

/// "Try " and up to three suggestions' display strings joined by ", ", or
/// nothing when there is no suggestion.
std::optional<QString> suggestionLine(const HotkeyCombination &replacing,
                                      const QHash<HotkeyCombination, QString> &takenBy);

} // namespace HotkeyValidator

} // namespace ferrick::core

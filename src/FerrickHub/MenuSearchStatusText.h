#pragma once

#include "FerrickHub/MenuItemPresser.h"

#include <QString>

#include <optional>

namespace ferrick::hub {

/// Where menu search is.
enum class MenuSearchStatus {
    Idle,        ///< not opened since the last reset
    Reading,     ///< the menus are being read
    NeedsAccess, ///< accessibility is not allowed
    NoApp,       ///< no other application was in front
    Ready,       ///< the menus were read
    Truncated,   ///< the menus were read, some not fully
};

/// The lines menu search shows under its field.
namespace MenuSearchStatusText {
/// The status line: none, or one of the fixed lines for reading, no access,
/// no application, no match (a query typed, no rows) and a truncated read
/// with rows.
std::optional<QString> line(MenuSearchStatus status, bool hasQuery, int rowCount);
/// What to do about a program that exposed no menus after Ondrel turned the
/// session's accessibility on: programs started before do not expose theirs
/// until they restart. None otherwise.
std::optional<QString> restartLine(MenuSearchStatus status, int entryCount, bool turnedOnAccessibility);
/// The line after a press: none when it was pressed.
std::optional<QString> pressLine(MenuPressOutcome outcome, const QString &title);
} // namespace MenuSearchStatusText

} // namespace ferrick::hub

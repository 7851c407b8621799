#pragma once

#include <QString>

#include <optional>

namespace ferrick::app {

struct StatusItemButton;

/// The waiting-update badge on the status item. Applied after the button style.
namespace UpdateReminderPresentation {

/// With an update available: " ↑" appended to the title and the tool tip
/// "Update available". Otherwise the tool tip becomes `fallbackToolTip` (none
/// when absent).
void apply(bool isAvailable, StatusItemButton &button, std::optional<QString> fallbackToolTip);

} // namespace UpdateReminderPresentation
} // namespace ferrick::app

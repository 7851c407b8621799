/*
 * Marks the status item's button for a waiting update; the arrow is appended, so each call needs a
 * freshly styled title, or arrows pile up.
 */
#include "FerrickApp/updates/UpdateReminderPresentation.h"

#include "FerrickApp/shell/statusitem/StatusItemButton.h"

namespace ferrick::app::UpdateReminderPresentation {

void apply(bool isAvailable, StatusItemButton &button, std::optional<QString> fallbackToolTip)
{
    if (isAvailable) {
        button.title += QStringLiteral(" \u2191");
        button.toolTip = QStringLiteral("Update available");
    } else {
        button.toolTip = std::move(fallbackToolTip);
    }
}

} // namespace ferrick::app::UpdateReminderPresentation

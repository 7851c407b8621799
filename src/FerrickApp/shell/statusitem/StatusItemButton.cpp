/*
 * Joins the description, title and hover text into one tray tool tip, putting a separator in only
 * when some text already stands before it.
 */
#include "FerrickApp/shell/statusitem/StatusItemButton.h"

namespace ferrick::app {

QString StatusItemButton::trayToolTip() const
{
    QString text = accessibilityDescription;
    const QString shownTitle = title.trimmed();
    if (!shownTitle.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("  ")) + shownTitle;
    if (toolTip && !toolTip->isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + *toolTip;
    return text;
}

} // namespace ferrick::app

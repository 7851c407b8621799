/*
 * Turns the search state and the outcome of a press into the sentences shown to the user, or
 * nullopt when there is nothing to say. The functions keep no state; the view asks line first and
 * falls back to restartLine only when that gives nothing.
 */
#include "FerrickHub/MenuSearchStatusText.h"

namespace ferrick::hub {

std::optional<QString> MenuSearchStatusText::line(MenuSearchStatus status, bool hasQuery, int rowCount)
{
    switch (status) {
    case MenuSearchStatus::Idle:
        return std::nullopt;
    case MenuSearchStatus::Reading:
        return QStringLiteral("Reading menus…");
    case MenuSearchStatus::NeedsAccess:
        return QStringLiteral("Menu search needs Accessibility access");
    case MenuSearchStatus::NoApp:
        return QStringLiteral("No other app is in front to search");
    case MenuSearchStatus::Ready:
    case MenuSearchStatus::Truncated:
        // No match goes before the truncated notice: a Truncated read with a query and 0 rows says
        // nothing matches, with 3 rows it says the read was partial, and with 0 rows and no query
        // it says nothing.
        if (hasQuery && rowCount == 0)
            return QStringLiteral("No menu item matches");
        if (status == MenuSearchStatus::Truncated && rowCount > 0)
            return QStringLiteral("Some menus were not fully read");
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> MenuSearchStatusText::restartLine(MenuSearchStatus status, int entryCount,
                                                         bool turnedOnAccessibility)
{
    // Counts the entries read, not the rows matched, so a query that filters everything out does
    // not bring up this hint.
    if (!turnedOnAccessibility || status != MenuSearchStatus::Ready || entryCount > 0)
        return std::nullopt;
    return QStringLiteral("Accessibility is on now: restart programs opened before to search their menus");
}

std::optional<QString> MenuSearchStatusText::pressLine(MenuPressOutcome outcome, const QString &title)
{
    switch (outcome) {
    case MenuPressOutcome::Pressed:
        return std::nullopt;
    case MenuPressOutcome::TitleChanged:
        return QStringLiteral("Menu changed, try again");
    case MenuPressOutcome::Disabled:
        return QStringLiteral("“") + title + QStringLiteral("” is unavailable");
    case MenuPressOutcome::Failed:
        return QStringLiteral("Could not press “") + title + QStringLiteral("”");
    }
    return std::nullopt;
}

} // namespace ferrick::hub

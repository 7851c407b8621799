/*
 * Works out everything a search row displays as plain values, so the row's look can be compared
 * and checked without a widget.
 */
#include "FerrickHub/MenuSearchRowPresentation.h"

#include <QStringList>

namespace ferrick::hub {

MenuSearchRowPresentation MenuSearchRowPresentation::make(const MenuSearchRow &row, bool isSelected)
{
    MenuSearchRowPresentation p;
    QStringList menus = row.entry.path;
    // The last path element is the item itself: File, Export, PDF becomes "File › Export". An
    // empty path must skip removeLast, which needs an element.
    if (!menus.isEmpty())
        menus.removeLast();
    p.pathText = menus.join(QStringLiteral(" › "));
    p.showsHighlight = isSelected;
    p.opacity = row.isEnabled ? 1.0 : 0.4;
    p.isActionable = row.isEnabled;
    p.trailing = row.entry.shortcut.value_or(QString());
    QStringList label;
    for (const QString &part : {row.title, p.pathText, p.trailing}) {
        if (!part.isEmpty())
            label << part;
    }
    if (!row.isEnabled)
        label << QStringLiteral("unavailable");
    p.accessibilityLabel = label.join(QStringLiteral(", "));
    return p;
}

} // namespace ferrick::hub

/*
 * Drains a layout from the front until takeAt() returns null.
 */
#include "FerrickHub/HubListRows.h"

#include <QLayout>
#include <QWidget>

namespace ferrick::hub::HubListRows {

void removeAllLater(QLayout &layout)
{
    while (QLayoutItem *item = layout.takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // A taken item belongs to the caller; deleting it leaves its widget to deleteLater().
        delete item;
    }
}

} // namespace ferrick::hub::HubListRows

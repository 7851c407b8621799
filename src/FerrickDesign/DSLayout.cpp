/*
 * Builds a vertical layout directly on a widget, which then owns it, and hands it back ready for
 * the caller's items.
 */
#include "FerrickDesign/DSLayout.h"

#include <QVBoxLayout>
#include <QWidget>

namespace ferrick::design::DSLayout {

QVBoxLayout *column(QWidget *widget, int spacing, int margin)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

} // namespace ferrick::design::DSLayout

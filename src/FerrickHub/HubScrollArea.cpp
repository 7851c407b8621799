#include "FerrickHub/HubScrollArea.h"

#include "FerrickDesign/DSScrollEdgeFade.h"
#include "FerrickDesign/DSScrollIndicator.h"

namespace ferrick::hub {

HubScrollArea::HubScrollArea(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    new design::DSScrollEdgeFadeModifier(this, true);
    new design::DSScrollIndicator(this);
}

HubScrollArea::~HubScrollArea() = default;

void HubScrollArea::setPage(QWidget *page)
{
    setWidget(page);
    // setWidget turns the page's own fill on; it draws on the panel's plate.
    page->setAutoFillBackground(false);
}

} // namespace ferrick::hub

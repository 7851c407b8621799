#include "FerrickHub/HubScrollArea.h"

#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSScrollEdgeFade.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"

#include <QEvent>
#include <QScrollBar>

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
    applyDesign();
}

HubScrollArea::~HubScrollArea() = default;

void HubScrollArea::setPage(QWidget *page)
{
    setWidget(page);
    // setWidget turns the page's own fill on; it draws on the panel's plate.
    page->setAutoFillBackground(false);
}

bool HubScrollArea::event(QEvent *event)
{
    if (design::DSKit::isEnvironmentChange(event) || event->type() == QEvent::ParentChange)
        applyDesign();
    return QScrollArea::event(event);
}

void HubScrollArea::applyDesign()
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    const QColor handle = env.themeColor(design::DSColor::textMuted);
    verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(handle.name(QColor::HexArgb)));
}

} // namespace ferrick::hub

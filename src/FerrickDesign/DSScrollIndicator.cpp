#include "FerrickDesign/DSScrollIndicator.h"

#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>

namespace ferrick::design {

DSScrollIndicator::DSScrollIndicator(QAbstractScrollArea *area)
    : QObject(area)
    , m_area(area)
{
    setObjectName(QStringLiteral("dsScrollIndicator"));
    area->installEventFilter(this);
    apply();
}

DSScrollIndicator::~DSScrollIndicator() = default;

bool DSScrollIndicator::eventFilter(QObject *watched, QEvent *event)
{
    // A new parent can put the area under another design environment.
    if (watched == m_area && (DSKit::isEnvironmentChange(event) || event->type() == QEvent::ParentChange))
        apply();
    return QObject::eventFilter(watched, event);
}

void DSScrollIndicator::apply()
{
    const QColor handle = DesignScope::environment(m_area).themeColor(DSColor::textMuted);
    if (handle == m_handle)
        return;
    m_handle = handle;
    // The bar sits beside the viewport: its left margin (inside its width) is
    // a gutter the content never reaches while the bar shows.
    m_area->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 0 0 0 %4px; }"
                       "QScrollBar::handle:vertical { background: %2; border-radius: %3px; min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(width + gutter)
            .arg(handle.name(QColor::HexArgb))
            .arg(width / 2)
            .arg(gutter));
}

} // namespace ferrick::design

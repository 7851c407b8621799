#include "FerrickDesign/DSSettingsPage.h"

#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSSettingsMetrics.h"
#include "FerrickDesign/DesignScope.h"

#include <QVBoxLayout>

namespace ferrick::design {

DSSettingsPage::DSSettingsPage(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setSpacing(int(DSSettingsMetrics::sectionGap));
    // Sections sit at the top above a stretch. (An aligned layout would give
    // them the height of their one-line hints and squeeze the wrapped rows,
    // while the scroll view sizes the page by their wrapped heights.)
    m_layout->addStretch(1);
    applyHost();
}

DSSettingsPage::~DSSettingsPage() = default;

void DSSettingsPage::addSection(QWidget *section)
{
    m_layout->insertWidget(m_layout->count() - 1, section);
}

void DSSettingsPage::applyHost()
{
    if (DesignScope::environment(this).menuHouse) {
        const int inset = int(DSSettingsMetrics::menuInset);
        m_layout->setContentsMargins(inset, inset, inset, inset);
        setFixedWidth(int(DSSettingsMetrics::menuWidth));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    } else {
        m_layout->setContentsMargins(0, 0, 0, 0);
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
}

bool DSSettingsPage::event(QEvent *event)
{
    if (DSKit::isEnvironmentChange(event) || event->type() == QEvent::ParentChange)
        applyHost();
    return QWidget::event(event);
}

} // namespace ferrick::design

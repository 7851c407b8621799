#include "FerrickDesign/DSSettingsGroup.h"

#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DesignScope.h"

#include <QPainter>
#include <QVBoxLayout>

namespace ferrick::design {

DSSettingsRule::DSSettingsRule(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    DSKit::setAccessibleValue(this, QAccessible::Separator, QString());
    DSKit::setAccessibilityHidden(this, true);
}

DSSettingsRule::~DSSettingsRule() = default;

void DSSettingsRule::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), DSInk::color(DSInkRole::Separator, DesignScope::environment(this)));
}

DSSettingsGroup::DSSettingsGroup(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

DSSettingsGroup::~DSSettingsGroup() = default;

void DSSettingsGroup::addRow(QWidget *row)
{
    if (m_rows > 0)
        m_layout->addWidget(new DSSettingsRule(this));
    m_layout->addWidget(row);
    ++m_rows;
}

} // namespace ferrick::design

/*
 * Paints a strip one pixel high, asking the design environment for the border colour at each
 * paint, so a repaint follows the theme.
 */
#include "FerrickSettings/SettingsDivider.h"

#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"

#include <QPainter>

namespace ferrick::settings {

SettingsDivider::SettingsDivider(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(1);
}

void SettingsDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), design::DesignScope::environment(this).themeColor(design::DSColor::border));
}

} // namespace ferrick::settings

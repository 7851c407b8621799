/*
 * Draws one fixed-size sidebar row and reports the pointer crossing it. The fill is the row's only
 * changing state here: setFill stores it, updates the spoken selected state and asks for a
 * repaint, and paintEvent derives the background and ink from it. Entering or leaving the row
 * calls onHover and leaves the fill alone, so a hover shows once setFill is called in answer.
 */
#include "FerrickSettings/SettingsSidebarRow.h"

#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DesignScope.h"

#include <QPainter>

namespace ferrick::settings {

SettingsSidebarRow::SettingsSidebarRow(hub::SettingsSection section, QWidget *parent)
    : QAbstractButton(parent)
    , m_section(section)
{
    setFixedSize(width, height);
    setText(hub::SettingsSections::title(section));
    setAccessibleName(text() + QStringLiteral(" settings"));
    // Keeps a click from taking keyboard focus away from the sidebar, whose arrow keys work while
    // it has focus.
    setFocusPolicy(Qt::NoFocus);
    // A plain button (a click always chooses the section, never unchecks a
    // row) that says which row is the selected one.
    design::DSKit::setAccessibleValue(this, QAccessible::Button, QString());
    design::DSKit::setAccessibleSelected(this, false);
}

SettingsSidebarRow::~SettingsSidebarRow() = default;

void SettingsSidebarRow::setFill(SettingsSidebarRowFill fill)
{
    if (m_fill == fill)
        return;
    m_fill = fill;
    design::DSKit::setAccessibleSelected(this, fill == SettingsSidebarRowFill::Selected);
    update();
}

void SettingsSidebarRow::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    if (onHover)
        onHover(true);
}

void SettingsSidebarRow::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    if (onHover)
        onHover(false);
}

void SettingsSidebarRow::paintEvent(QPaintEvent *)
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_fill != SettingsSidebarRowFill::None) {
        QColor fill = env.paint(design::DSControlPaint::Elevated);
        // Scales the colour's own alpha instead of replacing it, so an alpha of 0.8 becomes 0.36
        // and a translucent colour stays translucent in proportion.
        if (m_fill == SettingsSidebarRowFill::Hover)
            fill.setAlphaF(fill.alphaF() * 0.45);
        design::DSRoundedRectangle(design::DSRadiusRole::Md).fill(fill).draw(painter, QRectF(rect()), env.styleTokens());
    }
    const QColor ink = design::DSInk::color(
        m_fill == SettingsSidebarRowFill::Selected ? design::DSInkRole::Text : design::DSInkRole::Secondary, env);
    // A 16-wide slot centred in the row's height: (28 - 13) / 2 puts its top at 7.5. The 13-wide
    // symbol sits 1.5 further in, which centres it in the slot.
    const QRectF symbol(8, (height - 13) / 2.0, 16, 13);
    design::DSSymbolCatalogue::paint(painter, QRectF(symbol.x() + 1.5, symbol.y(), 13, 13),
                                     hub::SettingsSections::symbolName(m_section), ink);
    const auto font = design::DSKit::font(design::DSFont::text(13, design::DSWeight::regular), env);
    // The title starts at 32, after margin, symbol slot and gap, and is 168 - 40 = 128 wide, which
    // leaves 8 at the right edge.
    design::DSKit::drawText(painter, QRectF(8 + 16 + 8, 0, width - 8 - 16 - 8 - 8, height), font, text(), ink);
}

} // namespace ferrick::settings

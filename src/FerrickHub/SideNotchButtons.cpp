#include "FerrickHub/SideNotchButtons.h"

#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSOverlayButton.h"

#include <QAbstractButton>

namespace ferrick::hub {

namespace {

QAbstractButton *makeButton(QWidget *parent, std::function<void()> onClick)
{
    return new design::DSOverlayButton(parent, std::move(onClick));
}

/// Shows `widget` and lets assistive technologies meet it, or hides it and
/// leaves it out of the tree altogether.
void setPresent(QWidget *widget, bool present)
{
    design::DSKit::setAccessibilityHidden(widget, !present);
    widget->setVisible(present);
}

void setName(QWidget *widget, const QString &name)
{
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

} // namespace

SideNotchButtons::SideNotchButtons(QWidget *view, std::function<void(std::optional<StripModule>)> onPress)
    : m_view(view)
    , m_onPress(std::move(onPress))
{
    m_tab = makeButton(view, [this] {
        if (m_onPress)
            m_onPress(std::nullopt);
    });
    m_tab->setAccessibleName(QStringLiteral("Ondrel"));
    setPresent(m_tab, false);

    // The cells' container: the whole view, drawing nothing, as the cells lie in it.
    m_cellGroup = new QWidget(view);
    m_cellGroup->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cellGroup->setFocusPolicy(Qt::NoFocus);
    design::DSKit::setAccessibleValue(m_cellGroup, QAccessible::Grouping, QString());
    m_cellGroup->setGeometry(view->rect());
    setPresent(m_cellGroup, false);
}

SideNotchButtons::~SideNotchButtons() = default;

void SideNotchButtons::showTab(const std::optional<QRectF> &tab)
{
    if (!m_tab)
        return;
    if (tab)
        m_tab->setGeometry(tab->toAlignedRect());
    setPresent(m_tab, tab.has_value());
}

void SideNotchButtons::resize()
{
    if (m_cellGroup)
        m_cellGroup->setGeometry(m_view->rect());
}

void SideNotchButtons::showCells(bool inStrip, const std::vector<Cell> &cells)
{
    if (!m_cellGroup)
        return;
    setName(m_cellGroup, inStrip ? QStringLiteral("Ondrel") : QString());
    // A press may close the strip from inside the button's own click: a
    // button no longer wanted leaves after the event.
    while (m_buttons.size() > cells.size()) {
        if (QWidget *button = m_buttons.back()) {
            button->hide();
            button->deleteLater();
        }
        m_buttons.pop_back();
    }
    m_modules.resize(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i == m_buttons.size()) {
            m_buttons.emplace_back(makeButton(m_cellGroup, [this, i] {
                if (i < m_modules.size() && m_onPress)
                    m_onPress(m_modules[i]);
            }));
        }
        QWidget *button = m_buttons[i];
        m_modules[i] = cells[i].module;
        button->setGeometry(cells[i].rect.toAlignedRect());
        setName(button, cells[i].spoken);
        button->show();
    }
    setPresent(m_cellGroup, inStrip);
}

} // namespace ferrick::hub

#include "FerrickHub/SideNotchCellButtons.h"

#include "FerrickDesign/DSKit.h"

#include <QAbstractButton>

namespace ferrick::hub {

namespace {

/// A button that draws nothing: the view paints the cell under it.
class CellButton final : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

SideNotchCellButtons::SideNotchCellButtons(QWidget *view, std::function<void(StripModule)> onPress)
    : m_view(view)
    , m_onPress(std::move(onPress))
{
}

SideNotchCellButtons::~SideNotchCellButtons() = default;

void SideNotchCellButtons::show(const std::vector<Cell> &cells)
{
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
            auto *button = new CellButton(m_view);
            button->setAttribute(Qt::WA_TransparentForMouseEvents);
            button->setFocusPolicy(Qt::NoFocus);
            design::DSKit::setAccessibleValue(button, QAccessible::Button, QString());
            QObject::connect(button, &QAbstractButton::clicked, [this, i] {
                if (i < m_modules.size() && m_onPress)
                    m_onPress(m_modules[i]);
            });
            m_buttons.emplace_back(button);
        }
        QWidget *button = m_buttons[i];
        m_modules[i] = cells[i].module;
        button->setGeometry(cells[i].rect.toAlignedRect());
        if (button->accessibleName() != cells[i].spoken)
            button->setAccessibleName(cells[i].spoken);
        button->show();
    }
}

} // namespace ferrick::hub

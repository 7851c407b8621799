#pragma once

#include "FerrickHub/MenuSearchRowPresentation.h"

#include <QAbstractButton>

namespace ferrick::hub {

/// One row of menu search: the item's title over the menus on the way to it,
/// the shortcut at the trailing edge, the highlight behind the selected row,
/// a disabled row faded and not clickable.
class MenuSearchRowButton final : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr double inset = 6;
    static constexpr double lineSpacing = 2;
    static constexpr double trailingSpacing = 8;

    MenuSearchRowButton(const MenuSearchRow &row, bool isSelected, QWidget *parent = nullptr);
    ~MenuSearchRowButton() override;

    const MenuSearchRow &row() const { return m_row; }
    const MenuSearchRowPresentation &presentation() const { return m_presentation; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    MenuSearchRow m_row;
    MenuSearchRowPresentation m_presentation;
};

} // namespace ferrick::hub

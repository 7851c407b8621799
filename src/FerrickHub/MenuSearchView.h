#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace ferrick::hub {

class HubScrollArea;
class MenuSearchModel;
class MenuSearchRowButton;
struct MenuSearchRow;

/// The page the hub panel shows while menu search is open: the "Menu search"
/// header, the search field (which takes the keyboard focus), one status
/// line, the press notice and the matching items. Up and Down move the
/// selection, Return or keypad Enter presses it, a click presses a row;
/// Escape is left to the panel. Everything shown follows the model. Main
/// thread only.
class MenuSearchView final : public QWidget
{
    Q_OBJECT

public:
    /// `model` must outlive the view.
    explicit MenuSearchView(MenuSearchModel &model, QWidget *parent = nullptr);
    ~MenuSearchView() override;

    QLineEdit *searchField() const { return m_field; }
    /// The status line shown (empty and hidden when there is none).
    QLabel *statusLine() const { return m_status; }
    QLabel *noticeLine() const { return m_notice; }
    const std::vector<MenuSearchRowButton *> &rows() const { return m_rows; }
    HubScrollArea *scrollArea() const { return m_scroll; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool handleKey(QKeyEvent *event);
    void refresh();
    void rebuildRows();
    void applyDesign();

    MenuSearchModel &m_model;
    QWidget *m_fieldRow;
    QLineEdit *m_field;
    QLabel *m_status;
    QLabel *m_notice;
    HubScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    std::vector<MenuSearchRowButton *> m_rows;
    std::vector<MenuSearchRow> m_shownRows;
    core::Subscription m_modelSubscription;
};

} // namespace ferrick::hub

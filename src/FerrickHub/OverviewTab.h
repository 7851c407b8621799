#pragma once

#include "FerrickHub/HubCellFocus.h"
#include "FerrickHub/OverviewFeatureList.h"

#include "FerrickCoreTypes/Signal.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace ferrick::design {
class DSEmptyState;
}

namespace ferrick::hub {

class HubPanelModel;
class HubScrollArea;

/// One overview row: the tab's symbol, its title and the blurb, wrapped.
class OverviewRow final : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr double verticalPadding = 6;
    static constexpr double iconWidth = 20;
    static constexpr double spacing = 8;

    explicit OverviewRow(OverviewFeature feature, QWidget *parent = nullptr);
    ~OverviewRow() override;

    const OverviewFeature &feature() const { return m_feature; }
    bool isFocused() const { return m_focused; }
    void setFocused(bool focused);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    OverviewFeature m_feature;
    bool m_focused = false;
};

/// The first tab of the panel: one row per feature whose module exists and is
/// on (the permissions row when permissions exist), under the "Overview"
/// header. A click on a row, or Return on the highlighted row, opens that
/// feature's tab; Up and Down move the highlight, stopping at the ends; Escape
/// closes the panel. Takes the keyboard focus when shown. Main thread only.
class OverviewTab final : public QWidget
{
    Q_OBJECT

public:
    /// `model` must outlive the view.
    OverviewTab(HubPanelModel &model, std::function<void()> onDismiss, QWidget *parent = nullptr);
    ~OverviewTab() override;

    const HubCellFocus &focus() const { return m_focus; }
    const std::vector<OverviewRow *> &rows() const { return m_rows; }
    design::DSEmptyState *emptyState() const { return m_empty; }
    HubScrollArea *scrollArea() const { return m_scroll; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::vector<OverviewFeature> visibleFeatures() const;
    void rebuildRows();
    void setFocusState(const HubCellFocus &focus);

    HubPanelModel &m_model;
    std::function<void()> m_onDismiss;
    HubScrollArea *m_scroll = nullptr;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    design::DSEmptyState *m_empty = nullptr;
    std::vector<OverviewRow *> m_rows;
    std::vector<OverviewFeature> m_shown;
    HubCellFocus m_focus;
    core::Subscription m_modelSubscription;
};

} // namespace ferrick::hub

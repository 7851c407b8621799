#pragma once

#include "FerrickHub/HubTab.h"

#include "FerrickCoreTypes/Signal.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace ferrick::hub {

class HubPanelModel;

/// One icon button of the tab strip: a tab, the settings gear or close.
class HubStripButton final : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Kind { Tab, Gear, Close };

    HubStripButton(Kind kind, QString symbol, QWidget *parent = nullptr);
    ~HubStripButton() override;

    Kind kind() const { return m_kind; }
    QString symbol() const { return m_symbol; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHoverShown() const { return m_hoverShown; }
    /// A tab's hover fill shows at once; the gear's and close button's ease
    /// in and out over 0.12 s.
    void setHoverShown(bool hovered);
    /// How far the hover fill is drawn (0 … 1).
    double hoverProgress() const;
    QVariantAnimation *hoverAnimation() const { return m_hover; }
    static constexpr int cornerHoverMs = 120;
    /// The rounded pill behind the symbol.
    QRectF pillRect() const;
    /// Reports the pointer entering (true) and leaving (false).
    std::function<void(bool)> onHover;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Kind m_kind;
    QString m_symbol;
    bool m_selected = false;
    bool m_hoverShown = false;
    QVariantAnimation *m_hover = nullptr;
};

/// The row at the top of the expanded panel: one icon button per visible tab
/// (tabs of modules that exist and are on), then the settings gear (only when
/// the panel has a settings page) and the close button. The first ten tabs
/// get Ctrl+1 … Ctrl+9 and Ctrl+0. Every button is a Tab stop that Return and
/// Space press. Follows the panel model. Main thread only.
class HubTabStrip final : public QWidget
{
    Q_OBJECT

public:
    static constexpr double tabWidth = 36;
    static constexpr double cornerSize = 28;
    static constexpr double spacing = 4;
    /// How far the tab row reaches beyond the rows' leading edge.
    static constexpr double leadingOverhang = 8;

    /// `model` must outlive the strip.
    HubTabStrip(HubPanelModel &model, std::function<void()> onDismiss, bool showsSettingsButton,
                QWidget *parent = nullptr);
    ~HubTabStrip() override;

    /// The visible tabs, in order.
    const std::vector<HubTab> &tabs() const { return m_tabs; }
    HubStripButton *tabButton(HubTab tab) const;
    HubStripButton *gearButton() const { return m_gear; }
    HubStripButton *closeButton() const { return m_close; }
    std::optional<HubTab> hoveredTab() const { return m_hoveredTab; }
    /// The buttons as Tab walks them: the tabs left to right, the gear, close.
    std::vector<QWidget *> keyboardOrder() const;

    /// Rebuilds the buttons from the model (the strip calls it on every model change).
    void refresh();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutButtons();
    void tabHover(HubTab tab, bool hovering);
    void cornerHover(HubStripButton *corner, bool hovering);

    HubPanelModel &m_model;
    std::function<void()> m_onDismiss;
    std::vector<HubTab> m_tabs;
    std::vector<HubStripButton *> m_tabButtons;
    HubStripButton *m_gear = nullptr;
    HubStripButton *m_close = nullptr;
    std::optional<HubTab> m_hoveredTab;
    HubStripButton *m_hoveredCorner = nullptr;
    core::Subscription m_modelSubscription;
};

} // namespace ferrick::hub

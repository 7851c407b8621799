#pragma once

#include <QLayout>
#include <QSizeF>

#include <functional>
#include <optional>

namespace ferrick::design {

/// Where a settings row puts its control.
enum class DSSettingsRowPlacement { Trailing, Below };

namespace DSSettingsRowPlacementRule {
/// The gap between label and a trailing control.
inline constexpr double gap = 16;
/// How much of the label's ideal width must fit beside the control.
inline constexpr double labelFloor = 140;
/// Below when controlIdeal + min(labelIdeal, 140) + 16 > available (or any value is not a number).
DSSettingsRowPlacement resolve(double available, double labelIdeal, double controlIdeal);
} // namespace DSSettingsRowPlacementRule

/// The plan of a row for one width.
struct DSSettingsRowPlan {
    bool below = false;
    QSizeF label;
    QSizeF control;
    QSizeF size;
    bool operator==(const DSSettingsRowPlan &) const = default;
};

/// How the plan measures its two parts.
struct DSSettingsRowMeasures {
    /// The label's size for an unspecified proposal (its ideal size).
    std::function<QSizeF()> labelIdeal;
    /// The label's size when offered a width.
    std::function<QSizeF(double width)> labelAt;
    /// Absent: the row has no control.
    std::function<QSizeF()> controlIdeal;
    std::function<QSizeF(double width)> controlAt;
};

/// The row's plan for an optional width (absent: unconstrained). Pure given the measures.
DSSettingsRowPlan planSettingsRow(std::optional<double> width, bool forcesBelow, const DSSettingsRowMeasures &measures);

/// The row layout: the first item is the label side, the second (if any)
/// the control. Trailing: label and control centred on one line, the control
/// flush with the trailing edge. Below: the control 8 points under the label
/// at the leading edge, at most the row's width. Contents margins pad the
/// plan; `minimumRowHeight` (margins included) centres a shorter plan.
class DSSettingsRowLayout final : public QLayout
{
    Q_OBJECT

public:
    explicit DSSettingsRowLayout(bool forcesBelow, QWidget *parent = nullptr);
    ~DSSettingsRowLayout() override;

    bool forcesBelow() const { return m_forcesBelow; }
    void setMinimumRowHeight(double height);
    /// The plan for a content width (absent: unconstrained).
    DSSettingsRowPlan plan(std::optional<double> width) const;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    DSSettingsRowMeasures measures() const;
    int paddedHeight(double planHeight) const;

    bool m_forcesBelow;
    double m_minimumRowHeight = 0;
    QList<QLayoutItem *> m_items;
};

} // namespace ferrick::design

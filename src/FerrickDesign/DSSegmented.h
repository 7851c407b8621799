#pragma once

#include "FerrickDesign/DSControlPaint.h"
#include "FerrickDesign/StyleTokens.h"

#include <QAbstractButton>
#include <QVariant>

#include <vector>

class QHBoxLayout;

namespace ferrick::design {

/// One option of a segmented control: its value and its label.
struct DSSegmentedOption {
    QVariant value;
    QString label;
    bool operator==(const DSSegmentedOption &) const = default;
};

class DSSegmented;

/// One cell: a button that writes its option's value into the control's selection.
class DSSegmentedCellButton final : public QAbstractButton
{
    Q_OBJECT

public:
    DSSegmentedCellButton(DSSegmented *control, DSSegmentedOption option);
    ~DSSegmentedCellButton() override;

    const DSSegmentedOption &option() const { return m_option; }
    bool isSelected() const;
    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    DSSegmented *m_control;
    DSSegmentedOption m_option;
    bool m_hovering = false;
};

/// The compact single-choice control: cells as wide as their labels inside
/// one thin style-shaped outline; the cell whose value equals the selection
/// is painted selected (accent or ink look by the style). Always its ideal
/// size. Nothing animates. The title is its accessibility name.
class DSSegmented final : public QWidget
{
    Q_OBJECT

public:
    struct Paints {
        DSControlPaint cell = DSControlPaint::Clear;
        DSControlPaint label = DSControlPaint::TextSecondary;
        DSControlPaint outline = DSControlPaint::Control;
        bool operator==(const Paints &) const = default;
    };

    static constexpr double controlHeight = 24;
    static constexpr double cellHorizontalPadding = 10;
    static constexpr double cornerRadius = 6; ///< design radius of the outline
    static constexpr double cellCornerRadius = 4;
    static constexpr double cellInset = 2;
    static constexpr double labelSize = 11;

    /// The paint table; selected wins over hovered; disabled ignores hover and the look. Pure.
    static Paints paints(bool isSelected, bool isHovering, bool isEnabled, SelectionPaint selection);

    DSSegmented(const QString &title, std::vector<DSSegmentedOption> options, QVariant selection,
                QWidget *parent = nullptr);
    ~DSSegmented() override;

    QVariant selection() const { return m_selection; }
    /// Shows `value` as the selection (no signal).
    void setSelection(const QVariant &value);
    /// Writes `value` unconditionally (also when already selected) and reports it.
    void choose(const QVariant &value);
    const std::vector<DSSegmentedOption> &options() const { return m_options; }
    std::vector<DSSegmentedCellButton *> cells() const { return m_cells; }

Q_SIGNALS:
    /// A cell was chosen (emitted on every choice, even of the current value).
    void selectionWritten(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_title;
    std::vector<DSSegmentedOption> m_options;
    QVariant m_selection;
    std::vector<DSSegmentedCellButton *> m_cells;
};

} // namespace ferrick::design

#pragma once

#include <QWidget>

#include <optional>

class QCheckBox;

namespace ferrick::design {

class DSSettingsRowLayout;
class DSSwitch;

/// A settings row: a label (13 points; optional caption and note at 11
/// points, 2 apart) with one control, beside it at the trailing edge when the
/// row is wide enough (see DSSettingsRowPlacementRule), else below it.
/// Padding 10 above and below and at least 40 high in the themed host; 5 and
/// no minimum in a menu house. A disabled row disables its control and inks
/// its label secondary.
class DSSettingsRow final : public QWidget
{
    Q_OBJECT

public:
    struct Options {
        std::optional<QString> caption;
        bool captionIsError = false;
        std::optional<QString> note;
        bool noteIsError = false;
        bool isDisabled = false;
        bool stacked = false;
        QWidget *leading = nullptr; ///< shown before the label; taken over
        /// The label is cut to one line with an ellipsis where it does not fit (a list entry).
        bool labelOnOneLine = false;
    };

    /// `control` may be null: a read-only line. The row takes over both widgets.
    DSSettingsRow(const QString &label, const Options &options, QWidget *control, QWidget *parent = nullptr);
    ~DSSettingsRow() override;

    QString label() const { return m_label; }
    std::optional<QString> caption() const { return m_options.caption; }
    QWidget *control() const { return m_control; }
    QWidget *labelSide() const { return m_labelSide; }
    DSSettingsRowLayout *rowLayout() const { return m_layout; }
    bool isDisabled() const { return m_options.isDisabled; }

    /// Change what the row shows in place (the same widget keeps a press, the
    /// focus and a screen reader's place); the row is laid out again.
    void setLabel(const QString &label);
    void setCaption(const std::optional<QString> &caption, bool isError = false);
    void setNote(const std::optional<QString> &note, bool isError = false);
    /// Disables the control and inks the label secondary, or undoes it.
    void setDisabled(bool disabled);

protected:
    bool event(QEvent *event) override;

private:
    void applyHost();
    void applyLines();

    QString m_label;
    Options m_options;
    QWidget *m_labelSide;
    QWidget *m_control;
    DSSettingsRowLayout *m_layout;
};

/// A row whose control is a switch bound to a value: the kit's bare switch in
/// the themed host, the system check box in a menu house. The switch speaks
/// `accessibilityName` (the row's label when none is given).
class DSSettingsToggleRow final : public QWidget
{
    Q_OBJECT

public:
    DSSettingsToggleRow(const QString &label, const std::optional<QString> &caption, bool isOn, bool isDisabled,
                        bool captionIsError = false, const std::optional<QString> &accessibilityLabel = std::nullopt,
                        QWidget *parent = nullptr);
    ~DSSettingsToggleRow() override;

    bool isOn() const;
    void setOn(bool on);
    /// The caption and the disabled state, changed in place.
    void setCaption(const std::optional<QString> &caption, bool isError = false);
    void setDisabled(bool disabled);
    QString accessibilityName() const { return m_accessibilityName; }
    /// The hint a screen reader gives for the switch, which takes the focus.
    void setAccessibilityHint(const QString &hint);
    DSSwitch *themedSwitch() const { return m_switch; }
    QCheckBox *systemSwitch() const { return m_checkBox; }
    DSSettingsRow *row() const { return m_row; }

Q_SIGNALS:
    /// The person turned the switch (clicked, keyed or toggled through the
    /// accessibility bus); not for setOn.
    void toggled(bool on);

protected:
    bool event(QEvent *event) override;

private:
    void applyHost();

    QString m_accessibilityName;
    DSSwitch *m_switch;
    QCheckBox *m_checkBox;
    DSSettingsRow *m_row;
    /// True while the row sets its controls itself (no turn to speak for).
    bool m_settingOn = false;
};

} // namespace ferrick::design

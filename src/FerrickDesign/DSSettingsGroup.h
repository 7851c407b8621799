#pragma once

#include <QWidget>

class QVBoxLayout;

namespace ferrick::design {

/// A one-point rule in the separator ink, as wide as offered; hidden from accessibility.
class DSSettingsRule final : public QWidget
{
    Q_OBJECT

public:
    explicit DSSettingsRule(QWidget *parent = nullptr);
    ~DSSettingsRule() override;
    QSize sizeHint() const override { return {0, 1}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

/// Rows stacked without spacing, with a rule between neighbours only (none
/// above the first or below the last). No plate, background or padding.
class DSSettingsGroup final : public QWidget
{
    Q_OBJECT

public:
    explicit DSSettingsGroup(QWidget *parent = nullptr);
    ~DSSettingsGroup() override;

    /// Appends a row, preceded by a rule when it is not the first.
    void addRow(QWidget *row);
    int rowCount() const { return m_rows; }
    int ruleCount() const { return m_rows > 0 ? m_rows - 1 : 0; }

private:
    QVBoxLayout *m_layout;
    int m_rows = 0;
};

} // namespace ferrick::design

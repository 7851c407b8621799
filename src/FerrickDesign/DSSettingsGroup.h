#pragma once

#include <QWidget>

#include <vector>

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
///
/// Only shown rows count: a row that is hidden, removed, moved to another
/// parent or deleted takes its rule with it, so the group never shows a rule at
/// its top or bottom or two rules in a row; showing it again brings the rule back.
class DSSettingsGroup final : public QWidget
{
    Q_OBJECT

public:
    explicit DSSettingsGroup(QWidget *parent = nullptr);
    ~DSSettingsGroup() override;

    /// Appends a row; a rule separates it from the shown row before it.
    void addRow(QWidget *row);
    /// Puts `row` at `index` among the rows (at the end when `index` is past
    /// it). A row already in the group moves there with its rule and keeps its
    /// parent, so a focus or a press inside it is not lost.
    void insertRow(int index, QWidget *row);
    /// Takes `row` out of the group (and its rule); the caller owns it after.
    /// A widget that is not a row of this group is left alone.
    void removeRow(QWidget *row);
    /// The rows that are shown (not hidden).
    int rowCount() const;
    /// The rules that are shown: one fewer than the shown rows, or none.
    int ruleCount() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    struct Entry {
        QWidget *row;
        DSSettingsRule *rule; ///< above the row (none for the first row appended); shown only below another shown row
    };
    void forget(QObject *row);
    void updateRules();

    QVBoxLayout *m_layout;
    std::vector<Entry> m_entries;
};

} // namespace ferrick::design

#pragma once

#include <QWidget>

class QVBoxLayout;

namespace ferrick::design {

/// A settings page: sections stacked 24 points apart at the leading edge.
/// In the themed host it spans the offered width with no inset; in a menu
/// house it is exactly 300 points wide with 16 points of inset on every
/// side. No scrolling and no background: the host provides both.
class DSSettingsPage final : public QWidget
{
    Q_OBJECT

public:
    explicit DSSettingsPage(QWidget *parent = nullptr);
    ~DSSettingsPage() override;

    /// Adds a section (or any widget) at the end of the page.
    void addSection(QWidget *section);
    QVBoxLayout *contentLayout() const { return m_layout; }

protected:
    bool event(QEvent *event) override;

private:
    void applyHost();

    QVBoxLayout *m_layout;
};

} // namespace ferrick::design

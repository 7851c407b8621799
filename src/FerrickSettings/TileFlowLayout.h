#pragma once

#include <QLayout>
#include <QList>

namespace ferrick::settings {

/// Lays its widgets out in a row, `spacing` apart, and carries on in a new
/// line (`spacing` below) where the next one would pass the right edge: a row
/// of tiles that wraps instead of running past a narrow page. Its minimum
/// width is its widest widget; its height follows the width it is given.
class TileFlowLayout final : public QLayout
{
public:
    explicit TileFlowLayout(int spacing, QWidget *parent = nullptr);
    ~TileFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    /// Places the items within `rect` (only measures when `apply` is false); returns the height used.
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_gap;
};

} // namespace ferrick::settings

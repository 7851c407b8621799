#pragma once

#include <QWidget>

namespace ferrick::design {

namespace DSPageHeaderMetrics {
inline constexpr double topInset = 4;
inline constexpr double height = 28;
inline constexpr double gapBelow = 8;
inline constexpr double trailingMaxHeight = 24;
} // namespace DSPageHeaderMetrics

/// The title line at the top of every hub tab: 15-point semibold title in
/// the text ink (one line, elided; heading role), an optional trailing widget
/// at most 24 high, 8 apart; 28 high with 4 above and 8 below (40 in all).
class DSPageHeader final : public QWidget
{
    Q_OBJECT

public:
    explicit DSPageHeader(const QString &title, QWidget *trailing = nullptr, QWidget *parent = nullptr);
    ~DSPageHeader() override;

    QString title() const { return m_title; }
    QWidget *trailing() const { return m_trailing; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF titleRect() const;

    QString m_title;
    QWidget *m_trailing;
};

} // namespace ferrick::design

#pragma once

#include <QWidget>

namespace ferrick::design {

/// A thin bar for a fraction 0…1: a `hairline` track and an accent `mark`
/// fill, both in the style's shape of design radius 2, 4 points tall, as
/// wide as offered. Accessible value "<n> percent"; the caller labels it.
class DSProgressBar final : public QWidget
{
    Q_OBJECT

public:
    static constexpr double barHeight = 4;
    static constexpr double cornerRadius = 2;

    /// Not-a-number gives 0; otherwise limited to 0…1.
    static double clamped(double fraction);
    /// round(clamped × 100), halves away from zero, followed by " percent".
    static QString spokenValue(double fraction);

    explicit DSProgressBar(double fraction, QWidget *parent = nullptr);
    ~DSProgressBar() override;

    double fraction() const { return m_fraction; }
    void setFraction(double fraction);
    QSize sizeHint() const override { return {100, int(barHeight)}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction;
};

} // namespace ferrick::design

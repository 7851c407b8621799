#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace ferrick::design {

struct DesignEnvironment;

/// An upper-case section label with an optional leading symbol (spacing 4),
/// all in one tint. The tint is a function of the environment, so a theme or
/// accent colour follows the house.
class DSSectionLabel final : public QWidget
{
    Q_OBJECT

public:
    using Tint = std::function<QColor(const DesignEnvironment &)>;
    static constexpr double spacing = 4;
    static constexpr double iconSize = 10;

    DSSectionLabel(const QString &title, const QString &icon, Tint tint, QWidget *parent = nullptr);
    ~DSSectionLabel() override;

    QString title() const { return m_title; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_title;
    QString m_icon;
    Tint m_tint;
};

} // namespace ferrick::design

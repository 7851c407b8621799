#pragma once

#include "FerrickDesign/DSTint.h"

#include <QWidget>

namespace ferrick::design {

/// A capsule for a short status word: the tint at 18 % behind text in the
/// full tint, 10-point semibold, padded 8 × 2. The capsule stays round in
/// every style. Without a tint the accent palette's `soft` colour is used.
class DSBadge final : public QWidget
{
    Q_OBJECT

public:
    static constexpr double horizontalPadding = 8;
    static constexpr double verticalPadding = 2;
    static constexpr double backgroundOpacity = 0.18;

    explicit DSBadge(const QString &text, DSTint tint = {}, QWidget *parent = nullptr);
    ~DSBadge() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setTint(const DSTint &tint);
    const DSTint &tint() const { return m_tint; }
    /// The colour drawn in this environment.
    QColor resolvedTint() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_text;
    DSTint m_tint;
};

} // namespace ferrick::design

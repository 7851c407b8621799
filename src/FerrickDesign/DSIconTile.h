#pragma once

#include "FerrickDesign/DSTint.h"

#include <QWidget>

namespace ferrick::design {

/// A square tile for a symbol: the style's `md` shape filled with the tint at
/// 23 %, the symbol at 0.4 × the side in the full tint, a 1-point inside
/// border in the tint at 30 %. Without a tint the accent `mark` colour is
/// used. A decorative tile is hidden from assistive technologies.
class DSIconTile final : public QWidget
{
    Q_OBJECT

public:
    static constexpr double fillOpacity = 0.23;
    static constexpr double borderOpacity = 0.3;
    static constexpr double symbolScale = 0.4;

    DSIconTile(const QString &systemName, DSTint tint, double size, bool decorative, QWidget *parent = nullptr);
    ~DSIconTile() override;

    QString systemName() const { return m_systemName; }
    bool isDecorative() const { return m_decorative; }
    QColor resolvedTint() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_systemName;
    DSTint m_tint;
    double m_size;
    bool m_decorative;
};

} // namespace ferrick::design

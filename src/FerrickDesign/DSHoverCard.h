#pragma once

#include "FerrickDesign/DesignEnvironment.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QVariantAnimation;
class QVBoxLayout;

namespace ferrick::design {

/// A clickable tile's hover look: a style-shaped (`md`) fill and 1-point
/// border that change on hover, the face scaled to 1.015 and the shadow
/// deepened from `sm` to `md`, all eased out over 0.15 s. The whole rectangle
/// is the hit area. The face is drawn inside a little room on every side, so
/// the hover scale grows into it instead of being cut at the card's edges.
/// Content goes into `contentLayout()`. Assistive technologies meet the card
/// as a push button whose Press clicks it; the keyboard reaches it with Tab,
/// and Return or Space click it.
class DSHoverCard final : public QWidget
{
    Q_OBJECT

public:
    struct Look {
        ThemeToken fill = ThemeToken::Surface;
        QColor border;
        bool operator==(const Look &) const = default;
    };

    static constexpr double hoverScale = 1.015;
    static constexpr int animationMs = 150;
    static constexpr int liftRoomX = 4;
    static constexpr int liftRoomY = 2;

    /// The hover scale for a `lift` (0 … 1) of a face inside `bounds`:
    /// 1.015 at full lift, less when the room around the face would not hold it.
    static double fittedScale(double lift, const QSizeF &face, const QSizeF &bounds);

    /// Fill and border for an optional accent and the hover state.
    static Look look(const std::optional<QColor> &accent, bool isHovering, const DesignEnvironment &environment);

    explicit DSHoverCard(std::optional<QColor> accent = std::nullopt, QWidget *parent = nullptr);
    ~DSHoverCard() override;

    QVBoxLayout *contentLayout() const { return m_layout; }
    bool isHovering() const { return m_hovering; }
    /// 0 at rest … 1 fully hovered, as currently drawn.
    double hoverProgress() const;
    QVariantAnimation *hoverAnimation() const { return m_animation; }
    /// Where the card is drawn at rest: its rectangle less the lift room.
    QRectF faceRect() const;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    void applyShadow();

    std::optional<QColor> m_accent;
    bool m_hovering = false;
    QVBoxLayout *m_layout;
    QVariantAnimation *m_animation;
};

} // namespace ferrick::design

#pragma once

#include "FerrickDesign/DSControlPaint.h"

#include <QAbstractButton>

namespace ferrick::design {

/// The small outlined button for secondary actions inside rows and pages,
/// with a hover fill (the bordered button style).
class DSBorderedButton final : public QAbstractButton
{
    Q_OBJECT

public:
    struct Paints {
        DSControlPaint fill = DSControlPaint::SurfaceTone;
        DSControlPaint label = DSControlPaint::Text;
        DSControlPaint outline = DSControlPaint::Control;
        bool operator==(const Paints &) const = default;
    };

    static constexpr double buttonHeight = 24;
    static constexpr double horizontalPadding = 10;
    static constexpr double cornerRadius = 6; ///< a design radius, scaled by the style
    static constexpr double outlineWidth = 1.5;
    static constexpr double pressedOpacity = 0.7;

    /// Hover or press switches the fill to `elevated`; disabled ignores both.
    /// With `accentTint`, an enabled button's title and outline take the
    /// accent's mark colour. Pure.
    static Paints paints(bool isHovering, bool isPressed, bool isEnabled, bool accentTint = false);

    explicit DSBorderedButton(const QString &title, QWidget *parent = nullptr);
    ~DSBorderedButton() override;

    bool isHovering() const { return m_hovering; }
    /// Draws the title in the danger ink (an action that erases something).
    void setDanger(bool danger);
    bool isDanger() const { return m_danger; }
    /// Tints the title and outline with the accent (the action a row asks for next).
    void setAccentTint(bool tint);
    bool hasAccentTint() const { return m_accentTint; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool m_hovering = false;
    bool m_danger = false;
    bool m_accentTint = false;
};

} // namespace ferrick::design

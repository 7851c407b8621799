#pragma once

#include "FerrickDesign/DSFontFactory.h"
#include "FerrickDesign/DesignEnvironment.h"

#include <QAbstractButton>

#include <variant>

class QHBoxLayout;

namespace ferrick::design {

/// The two heights of a text button.
enum class DSTextButtonSize { Footer, Row };

namespace DSTextButtonMetrics {
inline constexpr double horizontalInset = 8;
inline constexpr double cornerRadius = 6; ///< a design radius, scaled by the style
/// The minimum height: 28 for a footer, 24 for a row.
double targetHeight(DSTextButtonSize size);
} // namespace DSTextButtonMetrics

/// The hover wash of a text button: a palette colour, or the system label
/// colour at 8 % inside menus.
struct DSTextButtonFill {
    struct Token {
        std::uint32_t hex = 0;
        bool operator==(const Token &) const = default;
    };
    struct SystemWash {
        bool operator==(const SystemWash &) const = default;
    };
    std::variant<Token, SystemWash> value;

    static DSTextButtonFill token(std::uint32_t hex) { return {Token{hex}}; }
    static DSTextButtonFill systemWash() { return {SystemWash{}}; }
    /// `systemWash` in a menu house, else the palette's `raised`.
    static DSTextButtonFill hover(bool isMenuHouse, const ThemePalette &theme);
    /// The drawable colour.
    QColor color() const;
    bool operator==(const DSTextButtonFill &) const = default;
};

/// The text button's face as a painter helper: the hover wash (none at rest)
/// in the style's scaled radius-6 shape behind whatever label the caller draws.
namespace DSTextButtonFace {
void paint(QPainter &painter, const QRectF &rect, bool isHovering, const DesignEnvironment &environment);
}

/// A borderless button whose label draws itself (the caller's widget, or a
/// text with a caller-given font and colour) and which shows only a soft wash
/// while the pointer is over it. No pressed or disabled look of its own.
class DSTextButton final : public QAbstractButton
{
    Q_OBJECT

public:
    /// A button around `label` (taken over as a child). The label and its
    /// children write in their palettes' window text colour, not the button's.
    DSTextButton(DSTextButtonSize size, QWidget *label, QWidget *parent = nullptr);
    /// A button with a text label in `font` (its face and case) and `color`;
    /// read by its text as given.
    DSTextButton(DSTextButtonSize size, const QString &text, const DSStyledFont &font, const QColor &color,
                 QWidget *parent = nullptr);
    ~DSTextButton() override;

    DSTextButtonSize size() const { return m_size; }
    bool isHovering() const { return m_hovering; }
    QWidget *label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    DSTextButtonSize m_size;
    QWidget *m_label;
    QHBoxLayout *m_layout;
    bool m_hovering = false;
};

} // namespace ferrick::design

#pragma once

#include "FerrickDesign/DSControlPaint.h"
#include "FerrickDesign/DesignEnvironment.h"

#include <QAbstractButton>

#include <optional>

namespace ferrick::design {

/// The labelled call-to-action button of dialogs, notices and footers. Its
/// look follows the style's button anatomy; in plinth styles primary and
/// secondary buttons stand on a 3-point lip (clicking the lip triggers the
/// button without the pressed dimming). Stretches to the width it is given.
class DSButton final : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Variant { Primary, Secondary, Ghost };
    enum class Size { Regular, Compact };

    struct Paints {
        DSControlPaint fill = DSControlPaint::Clear;
        DSControlPaint label = DSControlPaint::Text;
        std::optional<DSControlPaint> outline; ///< none: no visible outline
        bool operator==(const Paints &) const = default;
    };

    static constexpr double compactHeight = 24;
    static constexpr double lipHeight = 3;
    static constexpr double horizontalPadding = 12;
    static constexpr double regularVerticalPadding = 6;
    static constexpr double labelSize = 11;
    /// The label's opacity while pressed.
    static constexpr double pressedOpacity = 0.7;

    /// The paint table of variant, anatomy and enabled state. Pure.
    static Paints paints(Variant variant, ButtonAnatomy anatomy, bool isEnabled);
    /// Whether a button of this variant stands on a lip in this anatomy.
    static bool hasLip(Variant variant, ButtonAnatomy anatomy);
    /// The label's letter tracking in points: the style's button tracking × 11 (0 without an entry).
    static double labelTracking(const StyleTokens &tokens);

    DSButton(const QString &title, Variant variant, Size size, QWidget *parent = nullptr);
    ~DSButton() override;

    Variant variant() const { return m_variant; }
    Size buttonSize() const { return m_size; }
    /// The face's rectangle (the widget minus the lip band).
    QRectF faceRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool isOnLip(const QPointF &pos) const;
    bool standsOnLip() const;

    Variant m_variant;
    Size m_size;
    bool m_lipPress = false;
};

/// The colour of a plinth button's lip.
namespace DSButtonLip {
/// The accent fill (enabled) or the theme's raised colour (disabled), darkened
/// by 0.1436 OKLab lightness (target clamped to 0.01…0.99), same hue.
std::uint32_t hex(bool isEnabled, const ThemePalette &theme, const AccentResolvedPalette &accent);
QColor resolve(bool isEnabled, const DesignEnvironment &environment);
} // namespace DSButtonLip

} // namespace ferrick::design

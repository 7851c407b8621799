#pragma once

#include "FerrickDesign/DSControlPaint.h"
#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/StyleTokens.h"
#include "FerrickDesign/ThemeModel.h"

#include <QAbstractButton>

#include <optional>

class QVariantAnimation;

namespace ferrick::design {

/// The kit's on/off switch (the switch toggle style): a 28 × 16 track in the
/// style's `pill` shape with a sliding 12-point knob, round with a 1-point
/// outline when off in `capsule` styles, `sm`-cornered with the control
/// border width in `box` styles. With its label shown the label stands at the
/// leading edge and the switch at the trailing edge, and a click anywhere
/// toggles. Turning on or off eases out over 0.12 s. Accessible as a
/// checkable element whose value reads "On" or "Off".
class DSSwitch final : public QAbstractButton
{
    Q_OBJECT

public:
    struct Paints {
        DSControlPaint track = DSControlPaint::Elevated;
        DSControlPaint knob = DSControlPaint::TextMuted;
        std::optional<DSControlPaint> outline;
        bool operator==(const Paints &) const = default;
    };

    static constexpr double trackWidth = 28;
    static constexpr double trackHeight = 16;
    static constexpr double knobDiameter = 12;
    static constexpr double knobInset = 2;
    static constexpr double labelSpacing = 8;
    static constexpr int animationMs = 120;

    /// The paint table. Pure.
    static Paints paints(bool isOn, bool isEnabled, SwitchShape shape);
    /// The knob's centre from the graphic's leading edge: 20 on, 8 off.
    static double knobCentreX(bool isOn);
    /// Writes the negation of `value`.
    static void flip(bool &value);

    /// `showsLabel` false draws the bare 28 × 16 switch (the label is the caller's).
    DSSwitch(const QString &label, bool showsLabel, QWidget *parent = nullptr);
    ~DSSwitch() override;

    bool showsLabel() const { return m_showsLabel; }
    /// The shown label's font and theme colour (13-point regular in the text
    /// colour unless set).
    void setLabelLook(const DSFontSpec &font, ThemeToken colour);
    const DSFontSpec &labelFont() const { return m_labelFont; }
    /// 0 off … 1 on, as currently drawn.
    double onProgress() const;
    QVariantAnimation *toggleAnimation() const { return m_animation; }
    /// The graphic's rectangle inside the widget.
    QRectF graphicRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void focusInEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    void syncAccessibility();

    bool m_showsLabel;
    DSFontSpec m_labelFont = DSFont::text(13, DSWeight::regular);
    std::optional<ThemeToken> m_labelColour;
    QVariantAnimation *m_animation;
};

} // namespace ferrick::design

#pragma once

#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignEnvironment.h"

#include <QAbstractButton>

#include <functional>

class QVariantAnimation;

namespace ferrick::design {

/// A button whose face is drawn by its owner and which adds only press
/// feedback: the face shrinks to 0.96 about its centre and dims to 0.9 while
/// pressed, both eased out over 0.12 s, into and out of the pressed look.
/// Views with a face of their own (a title, a tint, a symbol) derive from it
/// and hand their painter to the constructor.
class DSPressableButton : public QAbstractButton
{
    Q_OBJECT

public:
    using FacePainter = std::function<void(QPainter &, const QRectF &, const DesignEnvironment &)>;

    static constexpr double pressedScale = 0.96;
    static constexpr double pressedOpacity = 0.9;
    static constexpr int animationMs = 120;

    /// The scale and opacity at a press progress (0 released, 1 pressed). Pure.
    static double scale(double pressProgress);
    static double opacity(double pressProgress);

    explicit DSPressableButton(FacePainter face, QSize faceSize, QWidget *parent = nullptr);
    ~DSPressableButton() override;

    QSize sizeHint() const override { return m_faceSize; }
    /// 0 released … 1 pressed, as currently drawn.
    double pressProgress() const;
    QVariantAnimation *pressAnimation() const { return m_animation; }
    /// While `reducesMotion` returns true the press look switches at once
    /// (empty, the default: it always eases).
    void setReducesMotion(std::function<bool()> reducesMotion) { m_reducesMotion = std::move(reducesMotion); }
    /// Whether motion is reduced now (false without a reduce-motion input).
    bool reducesMotion() const { return m_reducesMotion && m_reducesMotion(); }
    /// The outline the keyboard focus ring follows (`md` unless set).
    void setFocusRingRole(DSRadiusRole role) { m_focusRingRole = role; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void pressTo(double target);
    /// The colour of the face where the focus ring lies (transparent: none).
    QColor faceUnderRing(const DesignEnvironment &env) const;

    FacePainter m_face;
    QSize m_faceSize;
    QVariantAnimation *m_animation;
    std::function<bool()> m_reducesMotion;
    DSRadiusRole m_focusRingRole = DSRadiusRole::Md;
};

} // namespace ferrick::design

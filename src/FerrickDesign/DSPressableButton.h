#pragma once

#include "FerrickDesign/DesignEnvironment.h"

#include <QAbstractButton>

#include <functional>

class QVariantAnimation;

namespace ferrick::design {

/// A button whose face is drawn by its owner and which adds only press
/// feedback: the face shrinks to 0.96 about its centre and dims to 0.9 while
/// pressed, both eased out over 0.12 s, into and out of the pressed look.
class DSPressableButton final : public QAbstractButton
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

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    FacePainter m_face;
    QSize m_faceSize;
    QVariantAnimation *m_animation;
};

} // namespace ferrick::design

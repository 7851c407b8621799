#pragma once

#include "FerrickDesign/ScrollEdgeFade.h"

#include <QObject>
#include <QWidget>

class QAbstractScrollArea;
class QVariantAnimation;
class QBoxLayout;

namespace ferrick::design {

/// The fade bands over a scroll view: `plate`-coloured gradients, 16 points
/// at the top and 24 at the bottom, each shown only while content runs
/// under that edge, fading in and out over 0.15 s (ease-out). Clicks and
/// scrolling pass through; hidden from accessibility.
class DSScrollEdgeFadeOverlay final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int animationMs = 150;

    explicit DSScrollEdgeFadeOverlay(QWidget *parent = nullptr);
    ~DSScrollEdgeFadeOverlay() override;

    ScrollEdgeFadeState state() const { return m_state; }
    void setState(const ScrollEdgeFadeState &state);
    /// The bands' current opacities (0…1).
    double topOpacity() const;
    double bottomOpacity() const;
    QVariantAnimation *topAnimation() const { return m_top; }
    QVariantAnimation *bottomAnimation() const { return m_bottom; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ScrollEdgeFadeState m_state;
    QVariantAnimation *m_top;
    QVariantAnimation *m_bottom;
};

/// Attaches fades to a scroll area (`dsScrollEdgeFade`): watches its scroll
/// bars and keeps an overlay over the viewport. With `endInset` the last 24
/// points of content are end air (add them with `addEndAir`) and do not count
/// as content below. Lives as a child of the scroll area.
class DSScrollEdgeFadeModifier final : public QObject
{
    Q_OBJECT

public:
    static constexpr double endAir = 24;

    DSScrollEdgeFadeModifier(QAbstractScrollArea *area, bool endInset);
    ~DSScrollEdgeFadeModifier() override;

    double endInset() const { return m_endInset ? endAir : 0; }
    DSScrollEdgeFadeOverlay *overlay() const { return m_overlay; }
    /// Recomputes the state now.
    void refresh();
    /// The end air of the fade enclosing `content` (`dsScrollEndAir`): adds a
    /// spacer of that height at the end of `layout`; nothing outside such a fade.
    static void addEndAir(QWidget *content, QBoxLayout *layout);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractScrollArea *m_area;
    bool m_endInset;
    DSScrollEdgeFadeOverlay *m_overlay;
};

} // namespace ferrick::design

#pragma once

#include "FerrickHub/BubbleShape.h"
#include "FerrickHub/NotchGeometry.h"
#include "FerrickHub/NotchShape.h"

#include "FerrickCore/HubContent.h"
#include "FerrickCore/HubPresentationState.h"

#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QTransform>
#include <QWidget>

class QVariantAnimation;

#include <functional>
#include <optional>
#include <variant>

namespace ferrick::hub {

/// Notch drawing, or bubble drawing with a rounded rectangle of that radius.
struct HubViewSurfaceStyle {
    struct Notch {
        friend bool operator==(const Notch &, const Notch &) = default;
    };
    struct Bubble {
        double cornerRadius = 0;
        friend bool operator==(const Bubble &, const Bubble &) = default;
    };
    std::variant<Notch, Bubble> style;

    bool isNotch() const { return std::holds_alternative<Notch>(style); }
    friend bool operator==(const HubViewSurfaceStyle &, const HubViewSurfaceStyle &) = default;
};

/// Everything the root view shows; the surface builds a new one on every render.
struct HubViewModel {
    std::optional<core::HubContent> content;
    core::HubPresentationState state = core::HubPresentationState::Hidden;
    std::optional<QString> glance;
    bool isHovering = false;
    HubViewSurfaceStyle surfaceStyle;
    std::optional<double> notchReserve;
    bool reduceMotion = false;
    bool reduceTransparency = false;

    friend bool operator==(const HubViewModel &, const HubViewModel &) = default;
};

/// What the root view presents for a model.
enum class HubViewPresentation { Empty, Glance, PreviewLine, ExpandedContent, Unavailable, Orb };

/// The root view of a hub panel: the black compact notch body with its glance
/// or preview line, or the expanded panel (the provider's content, or the
/// unavailable view when there is none), masked to the notch outline. Expanded
/// content learns where it is shown through the dynamic properties
/// "hubSurfaceID", "hubNotchReserve" and "hubPanelIsFlush". A change between
/// compact and expanded moves the notch's corners and turns its black body
/// into the panel's background (and back) on the spring the window's frame
/// moves with; a closing panel's picture fades into the black as it shrinks.
/// Main thread only.
class HubView final : public QWidget
{
    Q_OBJECT

public:
    /// The hover lift eases out over this time, whatever reduce motion says.
    static constexpr int hoverAnimationMs = 120;

    /// The missing-parts list of an expanded body without content.
    static inline const QStringList missingPanel = {QStringLiteral("the panel")};

    explicit HubView(QWidget *parent = nullptr);
    ~HubView() override;

    void setModel(const HubViewModel &model);
    const HubViewModel &model() const { return m_model; }
    /// The expanded content (the view takes ownership; null removes it).
    void setExpandedContent(QWidget *content);
    QWidget *expandedContent() const { return m_expanded; }
    /// Reports the pointer entering (true) and leaving (false).
    std::function<void(bool)> onHoverChanged;

    static HubViewPresentation presentationFor(const HubViewModel &model, bool hasExpandedContent);
    HubViewPresentation presentation() const { return presentationFor(m_model, m_expanded != nullptr); }
    /// The text the body draws (glance or preview line), empty otherwise.
    QString bodyText() const;
    /// How many times the view painted; the benchmark waits on it.
    int paintCount() const { return m_paintCount; }
    /// How far the hover lift is shown: 0 none, 1 the full lift of a hovered
    /// compact notch; in between while it animates.
    double hoverLiftProgress() const { return m_hoverLiftProgress; }
    /// The lift's animation (tests drive it with setCurrentTime).
    QVariantAnimation *hoverLiftAnimation() const { return m_hoverLiftAnimation; }
    /// How far the notch body shows its expanded look: 0 the compact black
    /// body with the compact radii, 1 the expanded background with the
    /// expanded radii, in between while a change of state springs (the first
    /// model and reduce motion show the end at once).
    double expansion() const { return m_expansion; }
    /// The state's spring (tests drive it with setCurrentTime).
    QVariantAnimation *stateAnimation() const { return m_stateAnimation; }
    /// The spring's drawn length: the kit's critically damped spring of
    /// response 0.3 s, the one the panel window's frame moves with.
    static constexpr int stateAnimationMs = 450;
    /// The notch outline's radii as drawn now.
    NotchShape notchShape() const;
    /// The compact body's black (with the hover lift's brightness) at the
    /// opacity it covers the expanded look with now: opaque when compact,
    /// clear when expanded.
    QColor compactBodyCover() const;
    /// Whether the picture of a closing panel is still drawn.
    bool isShowingClosingPanel() const { return !m_closingPanel.isNull(); }
    /// The bubble panel's outline as drawn now: a new corner radius is
    /// reached through the radii in between, at once under reduce motion.
    const BubbleShape &bubbleShape() const { return m_bubbleShape; }
    QVariantAnimation *bubbleShapeAnimation() const { return m_bubbleShapeAnimation; }
    static constexpr int bubbleShapeAnimationMs = 300;
    /// The body's outline in the view's coordinates as drawn now (the notch
    /// with the compact or expanded radii, or the bubble's rounded rectangle),
    /// the hover lift's scale included. Nothing of the body or of the expanded
    /// content is drawn outside it.
    QPainterPath outline() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void layoutChildren();
    QTransform liftTransform() const;
    static NotchHoverPresentation liftPresentation(double progress);
    void animateHoverLift();
    void animateBubbleShape();
    void animateState();
    void captureClosingPanel();

    HubViewModel m_model;
    QPointer<QWidget> m_expanded;
    QWidget *m_unavailable = nullptr;
    QWidget *m_outlineCut = nullptr;
    int m_paintCount = 0;
    double m_hoverLiftProgress = 0;
    QVariantAnimation *m_hoverLiftAnimation = nullptr;
    BubbleShape m_bubbleShape;
    std::optional<BubbleShape> m_bubbleShapeTarget;
    QVariantAnimation *m_bubbleShapeAnimation = nullptr;
    double m_expansion = 0;
    std::optional<double> m_expansionTarget;
    QVariantAnimation *m_stateAnimation = nullptr;
    /// What the expanded panel showed when it closed, faded out as the body shrinks.
    QPixmap m_closingPanel;
};

} // namespace ferrick::hub

#include "FerrickHub/HubView.h"

#include "FerrickHub/HubUnavailableView.h"
#include "FerrickHub/NotchGeometry.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSFontFactory.h"
#include "FerrickDesign/DSGlassBackground.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSMotion.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickDesign/ThemeTable.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVariantAnimation>

#include <algorithm>

namespace ferrick::hub {

using core::HubPresentationState;

namespace {

static_assert(HubView::stateAnimationMs == int(design::DSMotion::springSeconds * 1000 + 0.5));

/// The state's spring over the animation's normalised time.
double stateSpring(double t)
{
    return design::DSMotion::springProgress(t * HubView::stateAnimationMs / 1000.0);
}

/// Lies over the expanded content and clears what lies outside the view's
/// outline, with anti-aliased edges. Widgets cannot clip their children to a
/// path: the content paints into the translucent window first and this cut,
/// painted after it, takes away its corners. While the panel opens it also
/// lays the fading compact black over the content.
class OutlineCut final : public QWidget
{
public:
    explicit OutlineCut(HubView *view)
        : QWidget(view)
        , m_view(view)
    {
        setObjectName(QStringLiteral("hubOutlineCut"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The rectangle less the outline: the two shapes under the odd-even rule.
        QPainterPath outside;
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(QRectF(rect()));
        outside.addPath(m_view->outline());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor cover = m_view->compactBodyCover();
        if (cover.alpha() > 0)
            painter.fillPath(m_view->outline(), cover);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.fillPath(outside, Qt::black);
    }

private:
    HubView *m_view;
};

} // namespace

HubView::HubView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    m_hoverLiftAnimation = new QVariantAnimation(this);
    m_hoverLiftAnimation->setDuration(hoverAnimationMs);
    // Ease-out: the cubic Bézier (0, 0) (0.58, 1).
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_hoverLiftAnimation->setEasingCurve(easeOut);
    connect(m_hoverLiftAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverLiftProgress = value.toDouble();
        update();
    });
    m_bubbleShapeAnimation = new QVariantAnimation(this);
    m_bubbleShapeAnimation->setDuration(bubbleShapeAnimationMs);
    m_bubbleShapeAnimation->setEasingCurve(easeOut);
    m_bubbleShapeAnimation->setStartValue(0.0);
    m_bubbleShapeAnimation->setEndValue(1.0);
    m_stateAnimation = new QVariantAnimation(this);
    m_stateAnimation->setDuration(stateAnimationMs);
    QEasingCurve spring;
    spring.setCustomType(&stateSpring);
    m_stateAnimation->setEasingCurve(spring);
    connect(m_stateAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_expansion = value.toDouble();
        update();
        if (m_outlineCut)
            m_outlineCut->update();
    });
    connect(m_stateAnimation, &QVariantAnimation::finished, this, [this] {
        m_closingPanel = QPixmap();
        update();
    });
}

HubView::~HubView() = default;

HubViewPresentation HubView::presentationFor(const HubViewModel &m, bool hasExpandedContent)
{
    if (!m.surfaceStyle.isNotch() && m.state != HubPresentationState::Expanded)
        return HubViewPresentation::Orb;
    if (m.state == HubPresentationState::Expanded)
        return hasExpandedContent ? HubViewPresentation::ExpandedContent : HubViewPresentation::Unavailable;
    if (m.state == HubPresentationState::Compact && m.glance)
        return HubViewPresentation::Glance;
    if (m.content && m.state != HubPresentationState::Hidden && !m.content->previewText.isEmpty())
        return HubViewPresentation::PreviewLine;
    return HubViewPresentation::Empty;
}

QString HubView::bodyText() const
{
    switch (presentation()) {
    case HubViewPresentation::Glance:
    case HubViewPresentation::Orb:
        return m_model.glance.value_or(QString());
    case HubViewPresentation::PreviewLine:
        return m_model.content->previewText;
    default:
        return {};
    }
}

void HubView::setModel(const HubViewModel &model)
{
    if (m_model.state == HubPresentationState::Expanded && model.state != HubPresentationState::Expanded
        && !model.reduceMotion)
        captureClosingPanel();
    m_model = model;
    layoutChildren();
    animateHoverLift();
    animateBubbleShape();
    animateState();
    update();
}

void HubView::captureClosingPanel()
{
    if (!m_model.surfaceStyle.isNotch() || !m_closingPanel.isNull() || !isVisible())
        return;
    const HubViewPresentation p = presentation();
    QWidget *shown = p == HubViewPresentation::ExpandedContent ? m_expanded.data()
        : p == HubViewPresentation::Unavailable                ? m_unavailable
                                                               : nullptr;
    if (shown && shown->isVisible())
        m_closingPanel = shown->grab();
}

void HubView::animateState()
{
    if (!m_model.surfaceStyle.isNotch())
        return;
    const double target = m_model.state == HubPresentationState::Expanded ? 1.0 : 0.0;
    if (m_expansionTarget == target)
        return;
    const bool first = !m_expansionTarget;
    m_expansionTarget = target;
    if (first) {
        // The first body is drawn as it is; the animation starts from it.
        m_stateAnimation->setStartValue(target);
        m_stateAnimation->setEndValue(target);
        m_expansion = target;
        return;
    }
    // From the look drawn now, so a change in mid-flight turns back smoothly.
    // Shown at once under reduce motion or off screen, as the frame is.
    design::DSMotion::animateTo(*m_stateAnimation, target, m_model.reduceMotion, this);
    if (m_stateAnimation->state() != QAbstractAnimation::Running)
        m_expansion = target;
    if (target == 1.0 || m_stateAnimation->state() != QAbstractAnimation::Running)
        m_closingPanel = QPixmap();
}

void HubView::animateBubbleShape()
{
    const auto *bubble = std::get_if<HubViewSurfaceStyle::Bubble>(&m_model.surfaceStyle.style);
    if (!bubble)
        return;
    const BubbleShape target{bubble->cornerRadius};
    if (m_bubbleShapeTarget == target)
        return;
    const bool first = !m_bubbleShapeTarget;
    m_bubbleShapeTarget = target;
    m_bubbleShapeAnimation->stop();
    m_bubbleShapeAnimation->disconnect(this);
    if (first || m_model.reduceMotion) {
        m_bubbleShape = target;
        return;
    }
    // From the radius drawn now, so a change in mid-flight continues smoothly.
    connect(m_bubbleShapeAnimation, &QVariantAnimation::valueChanged, this,
            [this, from = m_bubbleShape, target](const QVariant &progress) {
                m_bubbleShape = BubbleShape::interpolated(from, target, progress.toDouble());
                update();
            });
    m_bubbleShapeAnimation->start();
}

void HubView::animateHoverLift()
{
    // Only a hovered compact body is lifted; expanded and hidden ones never scale.
    const double target = m_model.state == HubPresentationState::Compact && m_model.isHovering ? 1.0 : 0.0;
    if (m_hoverLiftAnimation->endValue().isValid() && m_hoverLiftAnimation->endValue().toDouble() == target)
        return;
    if (!m_hoverLiftAnimation->endValue().isValid() && m_hoverLiftProgress == target)
        return;
    m_hoverLiftAnimation->stop();
    // From wherever the lift is now, so a quick exit reverses smoothly.
    m_hoverLiftAnimation->setStartValue(m_hoverLiftProgress);
    m_hoverLiftAnimation->setEndValue(target);
    m_hoverLiftAnimation->start();
}

void HubView::setExpandedContent(QWidget *content)
{
    if (m_expanded == content)
        return;
    if (m_expanded) {
        // The panel closing: its picture fades out while the body shrinks.
        if (!content && m_model.state == HubPresentationState::Expanded)
            captureClosingPanel();
        // Deleted once the current event is done: the panel may be closing
        // from inside one of its own controls (a menu item of the settings
        // page that moved the hub to another display).
        m_expanded->hide();
        m_expanded->deleteLater();
    }
    m_expanded = content;
    if (content)
        content->setParent(this);
    layoutChildren();
    update();
}

void HubView::layoutChildren()
{
    const HubViewPresentation p = presentation();
    if (m_expanded) {
        m_expanded->setProperty("hubSurfaceID", m_model.surfaceStyle.isNotch() ? QStringLiteral("notch") : QStringLiteral("floatingIsland"));
        m_expanded->setProperty("hubNotchReserve", m_model.surfaceStyle.isNotch() && m_model.notchReserve
                                                       ? QVariant(*m_model.notchReserve)
                                                       : QVariant());
        m_expanded->setProperty("hubPanelIsFlush", false);
        m_expanded->setGeometry(rect());
        m_expanded->setVisible(p == HubViewPresentation::ExpandedContent);
    }
    if (p == HubViewPresentation::Unavailable) {
        if (!m_unavailable)
            m_unavailable = new HubUnavailableView(missingPanel, this);
        const int top = int(m_model.notchReserve.value_or(0));
        m_unavailable->setGeometry(rect().adjusted(0, top, 0, 0));
        m_unavailable->show();
    } else if (m_unavailable) {
        m_unavailable->hide();
    }
    // The notch's expanded content is drawn to the edges of the window; the
    // cut above it gives it the notch outline. The bubble's content floats
    // inside its outline and needs none.
    const bool cut = m_model.surfaceStyle.isNotch()
        && (p == HubViewPresentation::ExpandedContent || p == HubViewPresentation::Unavailable);
    if (cut && !m_outlineCut)
        m_outlineCut = new OutlineCut(this);
    if (m_outlineCut) {
        m_outlineCut->setGeometry(rect());
        m_outlineCut->raise();
        m_outlineCut->setVisible(cut);
    }
}

void HubView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void HubView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (onHoverChanged)
        onHoverChanged(true);
}

void HubView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (onHoverChanged)
        onHoverChanged(false);
}

NotchHoverPresentation HubView::liftPresentation(double progress)
{
    const NotchHoverPresentation rest = NotchHoverPresentation::make(false);
    const NotchHoverPresentation full = NotchHoverPresentation::make(true);
    return {rest.scale + (full.scale - rest.scale) * progress,
            rest.brightness + (full.brightness - rest.brightness) * progress};
}

QTransform HubView::liftTransform() const
{
    const double scale = liftPresentation(m_hoverLiftProgress).scale;
    if (scale == 1.0)
        return {};
    const QPointF centre = QRectF(rect()).center();
    return QTransform::fromTranslate(centre.x(), centre.y()).scale(scale, scale).translate(-centre.x(), -centre.y());
}

NotchShape HubView::notchShape() const
{
    return NotchShape::interpolated(NotchShape::compact(), NotchShape::expanded(), m_expansion);
}

QColor HubView::compactBodyCover() const
{
    if (!m_model.surfaceStyle.isNotch())
        return Qt::transparent;
    const int b = int(liftPresentation(m_hoverLiftProgress).brightness * 255);
    QColor cover(b, b, b);
    cover.setAlphaF(float(std::clamp(1.0 - m_expansion, 0.0, 1.0)));
    return cover;
}

QPainterPath HubView::outline() const
{
    const QRectF bounds = rect();
    QPainterPath path;
    if (m_model.surfaceStyle.isNotch()) {
        path = notchShape().path(bounds);
    } else {
        path = m_bubbleShape.path(bounds);
    }
    return liftTransform().map(path);
}

void HubView::paintEvent(QPaintEvent *)
{
    ++m_paintCount;
    const HubViewPresentation p = presentation();
    if (p == HubViewPresentation::Orb)
        return; // the bubble's orb belongs to the bubble surface
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const bool expanded = m_model.state == HubPresentationState::Expanded;
    const bool notch = m_model.surfaceStyle.isNotch();
    // The notch's expanded look shows through its compact black as far as
    // the state's spring has come; the bubble's body is only ever expanded.
    const double expansion = notch ? m_expansion : 1.0;

    painter.setClipPath(outline());
    // Hover lift of the compact body: scale about the centre (the outline
    // carries it too), brighten.
    painter.setTransform(liftTransform());

    const design::DesignEnvironment env = design::DesignScope::environment(this);
    if (expansion > 0) {
        if (m_model.reduceTransparency || env.theme.material == design::ThemeMaterial::Paper)
            painter.fillRect(bounds, env.themeColor(design::DSColor::bg));
        else
            design::DSGlassBackground::paint(painter, bounds, 0, env);
    }
    if (!expanded && !m_closingPanel.isNull()) {
        // Hanging from the top edge, centred across, as the window that
        // shrinks around it does.
        QRectF picture(QPointF(0, 0), m_closingPanel.deviceIndependentSize());
        picture.moveLeft(bounds.center().x() - picture.width() / 2);
        painter.drawPixmap(picture.topLeft(), m_closingPanel);
    }
    // The cut lays the black over shown expanded content itself, above it.
    if (!(m_outlineCut && !m_outlineCut->isHidden()))
        painter.fillRect(bounds, compactBodyCover());

    const QString text = bodyText();
    if (text.isEmpty())
        return;
    design::DesignEnvironment textEnv = env;
    if (notch)
        textEnv.theme = design::ThemeTable::ondrelDark();
    const bool glance = p == HubViewPresentation::Glance;
    const design::DSFontSpec spec = glance
        ? design::DSFont::text(11, design::DSWeight::medium).monospacedDigit()
        : design::DSFont::text(11, design::DSWeight::semibold);
    if (notch)
        painter.setOpacity(1.0 - expansion);
    // Through the kit's text path, in the style's face and case: a glance's
    // digits in equal cells, so a running timer neither changes the line's
    // width nor moves the text around it. The line (a track, an event) is cut
    // at its end where the body is narrower.
    const QRectF textRect = bounds.adjusted(12, 0, -12, glance ? -7 : 0);
    design::DSKit::drawContentText(painter, textRect, design::DSFontFactory::styled(spec, textEnv.style), text,
                                   textEnv.themeColor(design::DSColor::text),
                                   Qt::AlignHCenter | (glance ? Qt::AlignBottom : Qt::AlignVCenter));
}

} // namespace ferrick::hub

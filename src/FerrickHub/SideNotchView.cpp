/*
 * Draws the side notch and keeps its panel content, window mask and accessibility buttons in step
 * with the model. A model change restarts the motion if the phase differs, then refreshes the
 * liquid image, panel, mask and buttons and asks for a repaint. While the animation runs, its
 * ticks redo the parts that depend on the level. A drag paints the drop; the other phases paint
 * the outline with its grip and cells. The mask and the drag painting both read the liquid image,
 * so it is rendered before them.
 */
#include "FerrickHub/SideNotchView.h"

#include "FerrickHub/BubbleGlance.h"
#include "FerrickHub/BubbleOrbView.h"
#include "FerrickHub/LiquidDropFilter.h"
#include "FerrickHub/SideNotchShape.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSFontFactory.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"

#include <QBitmap>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ferrick::hub {

using Phase = SideNotchModel::Phase;

namespace {

// The model and the shape each have a Side type of their own; anything but Left maps to Right.
SideNotchShape::Side shapeSide(SideNotchModel::Side side)
{
    return side == SideNotchModel::Side::Left ? SideNotchShape::Side::Left : SideNotchShape::Side::Right;
}

QString symbolOf(StripModule module)
{
    switch (module) {
    case StripModule::Dictation:
        return QStringLiteral("mic");
    case StripModule::Focus:
        return QStringLiteral("timer");
    case StripModule::Media:
        return QStringLiteral("play.fill");
    case StripModule::Clipboard:
        return QStringLiteral("doc.on.clipboard");
    case StripModule::System:
        return QStringLiteral("gauge.with.dots.needle.33percent");
    }
    // Reached only by a value outside the enumerators, which gets an empty name.
    return {};
}

QColor tintColour(const design::DesignEnvironment &env, StripTint tint)
{
    switch (tint) {
    case StripTint::Text:
        return env.themeColor(design::DSColor::text);
    case StripTint::Accent:
        return env.accentColor(design::DSAccentRole::Mark);
    case StripTint::Warning:
        return env.themeColor(design::DSColor::warning);
    case StripTint::Danger:
        return env.themeColor(design::DSColor::danger);
    }
    return env.themeColor(design::DSColor::text);
}

} // namespace

SideNotchView::SideNotchView(SideNotchModel &model, bool usesShapes, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_usesShapes(usesShapes)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_motion = SideNotchMotion(model.phase());
    // A frame ticker: the motion itself is a function of the time since the
    // phase changed, so an interrupted change continues from where it is.
    m_motionAnimation = new QVariantAnimation(this);
    // The value running from 0 to 1 is never read: its changes only trigger motionFrame, which
    // takes the time from the animation's clock. modelChanged replaces the duration before each
    // start.
    m_motionAnimation->setStartValue(0.0);
    m_motionAnimation->setEndValue(1.0);
    m_motionAnimation->setDuration(1);
    connect(m_motionAnimation, &QVariantAnimation::valueChanged, this, [this] { motionFrame(); });
    m_buttons = std::make_unique<SideNotchButtons>(this, [this](std::optional<StripModule> module) {
        if (onPress)
            onPress(module);
    });
    updateButtons();
    // Connected last, because modelChanged uses the animation and the buttons created above.
    m_subscription = model.changed.connect([this] { modelChanged(); });
}

SideNotchView::~SideNotchView() = default;

// Blends each 8-bit channel separately and drops bits above the lowest 24. Halfway between
// 0x000000 and 0xFFFFFF each channel is 127.5, rounded to 128, which gives 0x808080. NaN has to be
// replaced first, since clamp would pass it on to the integer conversion.
std::uint32_t SideNotchView::bodyHex(double blend, std::uint32_t notch, std::uint32_t button)
{
    const double t = std::clamp(std::isnan(blend) ? 0.0 : blend, 0.0, 1.0);
    std::uint32_t result = 0;
    for (const int shift : {16, 8, 0}) {
        const double a = (notch >> shift) & 0xFF;
        const double b = (button >> shift) & 0xFF;
        result += std::uint32_t(std::round(a + t * (b - a))) << shift;
    }
    return result;
}

// Screen coordinates have y up, so the top edge is measured down from the window's maxY. In a
// window with minX 100 and maxY 900, a frame with minX 150 and maxY 800 lands at (50, 100).
QRectF SideNotchView::toView(const core::Rect &frame, const core::Rect &window)
{
    return {frame.minX() - window.minX(), window.maxY() - frame.maxY(), frame.width(), frame.height()};
}

void SideNotchView::setPanelContent(QWidget *content)
{
    // Setting the same widget again must stop here, or the next step would delete the content that
    // is being set.
    if (m_panelContent == content)
        return;
    if (m_panelContent)
        delete m_panelContent.data();
    m_panelContent = content;
    if (content) {
        // setParent hides the widget; layoutPanel below decides whether it shows.
        content->setParent(this);
        content->setProperty("hubSurfaceID", QStringLiteral("floatingIsland"));
        content->setProperty("hubPanelIsFlush", true);
    }
    layoutPanel();
}

// Seconds on the motion's own clock: with a base of 2 and 150 ms on the animation, 2.15. Once the
// animation ends, its current time stays at the duration, so this clock stands still until the
// next phase change.
double SideNotchView::motionTime() const { return m_motionTimeBase + m_motionAnimation->currentTime() / 1000.0; }

double SideNotchView::level() const { return m_motion.level(motionTime()); }

// The buttons are left out because they depend on the phase and the model's frames, not on the
// level.
void SideNotchView::motionFrame()
{
    layoutPanel();
    updateShape();
    update();
}

void SideNotchView::modelChanged()
{
    // Changes within a phase, such as a new reading or a moved drop, leave a running motion alone.
    if (m_model.phase() != m_motion.phase()) {
        // Read before the animation is touched: start() rewinds its current time to 0, and the new
        // base makes up for that, so motionTime carries on without a jump.
        const double now = motionTime();
        m_motion.setPhase(m_model.phase(), now, m_model.reduceMotion());
        m_motionAnimation->stop();
        m_motionTimeBase = now;
        // Rounded up so that the last tick is not short of the settling time: 300.4 ms left
        // becomes 301. The floor of 1 covers a motion that has already settled.
        m_motionAnimation->setDuration(std::max(1, int(std::ceil((m_motion.settlesAt() - now) * 1000))));
        m_motionAnimation->start();
    }
    // Has to precede updateShape, which builds the drag mask from this image's alpha.
    renderLiquid();
    layoutPanel();
    updateShape();
    updateButtons();
    update();
}

void SideNotchView::resizeEvent(QResizeEvent *)
{
    renderLiquid();
    layoutPanel();
    updateShape();
    m_buttons->resize();
    updateButtons();
}

// The tab is offered only at rest and the cells only in the strip phase; otherwise the buttons
// receive no tab and an empty list. A module without a reading is spoken by its plain word.
void SideNotchView::updateButtons()
{
    const Phase phase = m_model.phase();
    m_buttons->showTab(phase == Phase::Rest
                           ? std::optional(toView(m_model.tabFrame(), m_model.windowFrame()))
                           : std::nullopt);
    std::vector<SideNotchButtons::Cell> shown;
    if (phase == Phase::Strip) {
        const QRectF strip = toView(m_model.stripFrame(), m_model.windowFrame());
        const std::vector<StripCell> &cells = m_model.cells();
        for (int i = 0; i < int(cells.size()); ++i) {
            const StripModule module = cells[std::size_t(i)].module;
            const auto found = m_model.readings().find(module);
            const QPointF ring = ringCentre(i, strip);
            // The ring and the caption under it.
            shown.push_back({module, QRectF(ring.x() - 22, ring.y() - 16, 44, 50),
                             found != m_model.readings().end() ? found->second.spoken : StripComposer::word(module)});
        }
    }
    m_buttons->showCells(phase == Phase::Strip, shown);
}

// Centres the column of cells on the strip, 64 from ring to ring and 22 in from the screen edge.
// Three cells make a column of 2 * 64 + 43 = 171; around a strip centre of 200 it starts at 114.5,
// and the rings sit at 128.5, 192.5 and 256.5. The centring counts at least one and at most five
// cells. Painting and accessibility both take their positions from here.
QPointF SideNotchView::ringCentre(int index, const QRectF &strip) const
{
    const bool right = m_model.side() == SideNotchModel::Side::Right;
    const int n = std::clamp(int(m_model.cells().size()), 1, 5);
    return {right ? strip.right() - 22 : strip.left() + 22,
            strip.center().y() - ((n - 1) * 64 + 43) / 2.0 + 14 + index * 64};
}

void SideNotchView::layoutPanel()
{
    if (!m_panelContent)
        return;
    const core::Rect &window = m_model.windowFrame();
    const QRectF panel = toView(m_model.panelFrame(), window);
    const bool right = m_model.side() == SideNotchModel::Side::Right;
    // Leaves 22 free at each end, the length of the shoulders at level 2 (32 - 10 in
    // SideNotchGrowShape).
    const double height = std::max(0.0, panel.height() - 44);
    const double width = 680 - 26; // clear of the screen edge's shoulders
    // The free 26 lie on the screen edge's side: with the panel's right edge at 700, the content
    // runs from 20 to 674. On the left side it starts 26 in.
    const double x = right ? panel.right() - 680 : panel.left() + 26;
    m_panelContent->setGeometry(QRectF(x, panel.center().y() - height / 2, width, height).toRect());
    // The content fades in once the panel has grown; it leaves at once with
    // the window. A content that has an effect of its own just shows.
    const double opacity = m_model.phase() == Phase::Panel ? m_motion.panelOpacity(motionTime()) : 0;
    m_panelContent->setVisible(opacity > 0);
    static const QString fadeName = QStringLiteral("sideNotchPanelFade");
    QGraphicsEffect *effect = m_panelContent->graphicsEffect();
    // The name marks an effect made here, which is what makes the static_cast valid; an effect of
    // the content's own gives null and is left in place.
    auto *fade = effect && effect->objectName() == fadeName ? static_cast<QGraphicsOpacityEffect *>(effect) : nullptr;
    if (opacity > 0 && opacity < 1 && (!effect || fade)) {
        if (!fade) {
            fade = new QGraphicsOpacityEffect;
            fade->setObjectName(fadeName);
            m_panelContent->setGraphicsEffect(fade);
        }
        fade->setOpacity(opacity);
    } else if (fade) {
        // At full or zero opacity the effect is no longer needed; setGraphicsEffect deletes the
        // old one, so `fade` must not be used after this.
        m_panelContent->setGraphicsEffect(nullptr);
    }
}

QPainterPath SideNotchView::outline() const
{
    const core::Rect &window = m_model.windowFrame();
    SideNotchGrowShape grow;
    grow.level = level();
    grow.side = shapeSide(m_model.side());
    grow.tab = toView(m_model.tabFrame(), window);
    // Without cells there is no strip to grow into, so the rectangle stays the tab's up to level 1
    // and only then grows toward the panel.
    grow.strip = m_model.cells().empty() ? grow.tab : toView(m_model.stripFrame(), window);
    grow.panel = toView(m_model.panelFrame(), window);
    return grow.path();
}

// The mask is built in the view's coordinates but set on the window, so it fits only while the
// view fills the window from its origin.
void SideNotchView::updateShape()
{
    // Without a compositor the translucent window shows black around the
    // outline: its shape keeps the outline (the whole window during a drag,
    // whose drawing changes every frame).
    if (!m_usesShapes || window() == this || width() <= 0 || height() <= 0)
        return;
    if (m_model.phase() == Phase::Drag) {
        QRegion region;
        const std::optional<TearOffSession::Drop> &drop = m_model.drop();
        // These conditions match those under which renderLiquid leaves an image. The circle added
        // around the drop is 2 larger than its radius.
        if (drop && !m_model.reduceMotion() && m_model.fieldWindow() && !m_liquid.isNull()) {
            region = QRegion(QBitmap::fromImage(m_liquid.createAlphaMask()));
            const QPointF p = dropPoint(*drop);
            const double r = drop->radius + 2;
            region += QRegion(QRectF(p.x() - r, p.y() - r, 2 * r, 2 * r).toRect(), QRegion::Ellipse);
        } else if (drop && m_model.reduceMotion()) {
            const QRectF tab = toView(m_model.tabFrame(), m_model.windowFrame());
            region = QRegion(tab.toRect());
            const QPointF p = dropPoint(*drop);
            region += QRegion(QRectF(p.x() - 21, p.y() - 21, 42, 42).toRect(), QRegion::Ellipse);
        } else {
            region = QRegion(rect().adjusted(0, 0, 0, 0), QRegion::Ellipse);
        }
        // An empty region would remove the mask and show the whole window, so a single pixel
        // stands in for "nothing".
        window()->setMask(region.isEmpty() ? QRegion(0, 0, 1, 1) : region);
        return;
    }
    const QRegion region(outline().toFillPolygon().toPolygon());
    window()->setMask(region.isEmpty() ? QRegion(rect()) : region);
}

void SideNotchView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_model.phase() == Phase::Drag) {
        if (m_model.drop())
            paintDrag(painter, *m_model.drop());
        return;
    }
    paintBody(painter);
}

void SideNotchView::paintBody(QPainter &painter)
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    const double lvl = level();
    const QPainterPath shape = outline();
    // Waits for level 0, so the highlight does not appear while the outline is still shrinking
    // back to the tab.
    const bool lit = m_model.isPointerOver() && m_model.phase() == Phase::Rest && lvl <= 0;
    painter.fillPath(shape, lit ? env.themeColor(design::DSColor::elevated) : env.themeColor(design::ThemeToken::StripFill));
    if (lvl < 2 && env.theme.stripRing) {
        painter.setPen(QPen(QColor::fromRgb(*env.theme.stripRing), 1));
        painter.drawPath(shape);
    }
    const core::Rect &window = m_model.windowFrame();
    // The grip fades as the tab grows.
    if (const double grip = std::clamp(1 - lvl, 0.0, 1.0); grip > 0) {
        const QRectF tab = toView(m_model.tabFrame(), window);
        painter.setOpacity(grip);
        BubbleOrbView::paintBars(painter, tab.center(), BubbleGlance::restingBars, env.themeColor(design::DSColor::text));
        painter.setOpacity(1);
    }
    // The cells come in one after another and leave together.
    const double now = motionTime();
    // The cells are placed on the model's full strip frame, not on the moving outline, so they
    // keep their places while it grows around them.
    const QRectF strip = toView(m_model.stripFrame(), window);
    const std::vector<StripCell> &cells = m_model.cells();
    for (int i = 0; i < int(cells.size()); ++i) {
        // Opacity decides, not the phase, so cells can still fade out after the strip phase has
        // ended.
        const double opacity = m_motion.cellOpacity(i, now);
        if (opacity <= 0)
            continue;
        // The matching restore undoes both the opacity and the scaling that paintCell leaves on
        // the painter.
        painter.save();
        painter.setOpacity(opacity);
        paintCell(painter, i, cells[std::size_t(i)], strip, SideNotchMotion::cellScale(opacity));
        painter.restore();
    }
}

void SideNotchView::paintCell(QPainter &painter, int index, const StripCell &cell, const QRectF &strip, double scale)
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    const auto found = m_model.readings().find(cell.module);
    const StripReading reading = found != m_model.readings().end()
        ? found->second
        : StripReading{0, QString(), StripTint::Text, StripComposer::word(cell.module)};
    const QPointF centre = ringCentre(index, strip);
    const double x = centre.x();
    const double ringY = centre.y();
    // Nothing is dimmed without a hovered cell; with one, the others are.
    const bool dim = m_model.hoveredCell() && *m_model.hoveredCell() != index;
    // Scaled about the cell's own centre.
    painter.translate(x, ringY);
    painter.scale(scale, scale);
    painter.translate(-x, -ringY);
    const QRectF ring(x - 14, ringY - 14, 28, 28);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(env.themeColor(design::DSColor::border), 3.5));
    // Inset by half the pen width of 3.5, so the stroke stays within the 28 by 28 box.
    painter.drawEllipse(ring.adjusted(1.75, 1.75, -1.75, -1.75));
    if (reading.progress > 0) {
        QPen arc(tintColour(env, reading.tint), 3.5);
        arc.setCapStyle(Qt::RoundCap);
        painter.setPen(arc);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise when positive. Starting at
        // 90 * 16, the top, a progress of 0.25 gives -1440, a quarter turn clockwise. Progress
        // above 1 stops at a full circle.
        const int span = int(-std::min(reading.progress, 1.0) * 360 * 16);
        painter.drawArc(ring.adjusted(1.75, 1.75, -1.75, -1.75), 90 * 16, span);
    }
    const QColor text = dim ? env.themeColor(design::DSColor::textSecondary) : env.themeColor(design::DSColor::text);
    design::DSSymbolCatalogue::paint(painter, QRectF(x - 7, ringY - 7, 14, 14), symbolOf(cell.module), text);
    if (!reading.caption.isEmpty()) {
        design::DSKit::drawText(painter, QRectF(x - 30, ringY + 25.5 - 8, 60, 16),
                                design::DSFontFactory::styled(
                                    design::DSFont::text(10, design::DSWeight::medium).monospacedDigit(), env.style),
                                reading.caption, text, Qt::AlignCenter);
    }
}

// Depth is measured inward from the tab's screen edge, and y is flipped as in toView. On the right
// side, with the edge at 1440, a depth of 60 and a window from 1040, x is 1380 - 1040 = 340.
QPointF SideNotchView::dropPoint(const TearOffSession::Drop &drop) const
{
    const core::Rect &window = m_model.windowFrame();
    const core::Rect &tab = m_model.tabFrame();
    const bool right = m_model.side() == SideNotchModel::Side::Right;
    const double edgeX = right ? tab.maxX() : tab.minX();
    const double x = (right ? edgeX - drop.depth : edgeX + drop.depth) - window.minX();
    return {x, window.maxY() - drop.y};
}

void SideNotchView::paintDrag(QPainter &painter, const TearOffSession::Drop &drop)
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    const QColor shell = env.themeColor(design::ThemeToken::Shell);
    const QColor ring = env.themeColor(design::ThemeToken::ShellRing);
    const QColor text = env.themeColor(design::DSColor::text);
    // Checked first, because renderLiquid keeps no image under reduce motion. The two opacities
    // add up to 1: at a notchOpacity of 0.75 the orb is drawn at 0.25.
    if (m_model.reduceMotion()) {
        const core::Rect &window = m_model.windowFrame();
        const QRectF tab = toView(m_model.tabFrame(), window);
        painter.setOpacity(drop.notchOpacity);
        painter.fillPath(SideNotchShape{shapeSide(m_model.side()), 13, 19, 13}.path(tab),
                         env.themeColor(design::ThemeToken::StripFill));
        BubbleOrbView::paintBars(painter, tab.center(), BubbleGlance::restingBars, text);
        painter.setOpacity(1 - drop.notchOpacity);
        BubbleOrbView::paintOrb(painter, dropPoint(drop), 20, shell, ring, text);
        painter.setOpacity(1);
        return;
    }
    if (!m_model.fieldWindow()) {
        BubbleOrbView::paintOrb(painter, QRectF(rect()).center(), 20, shell, ring, text);
        return;
    }
    // Covers an image that is missing or was rendered for another size.
    if (m_liquid.size() != size())
        renderLiquid();
    painter.drawImage(0, 0, m_liquid);
    const QPointF p = dropPoint(drop);
    const double rx = std::max(0.0, drop.radius * (1 + drop.wobble));
    const double ry = std::max(0.0, drop.radius * (1 - drop.wobble));
    QColor rim = ring;
    rim.setAlphaF(std::clamp(drop.buttonBlend, 0.0, 1.0));
    painter.setPen(QPen(rim, 2));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on its path, so radii reduced by 1 put its outer side on the
    // drop's edge. A radius of 20 with a wobble of 0.1 gives 22 by 18, and a rim path of 21 by 17.
    painter.drawEllipse(p, std::max(0.0, rx - 1), std::max(0.0, ry - 1));
    BubbleOrbView::paintBars(painter, p, BubbleGlance::restingBars, text);
}

void SideNotchView::renderLiquid()
{
    const std::optional<TearOffSession::Drop> &current = m_model.drop();
    if (m_model.phase() != Phase::Drag || !current || m_model.reduceMotion() || !m_model.fieldWindow()
        || width() <= 0 || height() <= 0) {
        // A null image tells updateShape that there is no liquid drop to build a mask from.
        m_liquid = QImage();
        return;
    }
    const TearOffSession::Drop &drop = *current;
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    const bool right = m_model.side() == SideNotchModel::Side::Right;
    // The liquid drop: black shapes, blurred and thresholded into one outline.
    const QPointF p = dropPoint(drop);
    const double rx = std::max(0.0, drop.radius * (1 + drop.wobble));
    const double ry = std::max(0.0, drop.radius * (1 - drop.wobble));
    QImage layer(size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter black(&layer);
        black.setRenderHint(QPainter::Antialiasing);
        black.setPen(Qt::NoPen);
        black.setBrush(Qt::black);
        const double edgeX = right ? width() : 0;
        black.drawRect(QRectF(right ? width() : -300, -50, 300, height() + 100));
        const double tabDepth = std::max(drop.tabDepth, 0.0);
        const double tabLength = std::max(drop.tabLength, 0.0);
        // Runs 20 past the screen edge, so that the rounded corners on that side fall outside the
        // view. A tab 13 deep and 80 long gets corners of min(40, 13) = 13, which fit within those
        // 20.
        const QRectF tab(right ? edgeX - tabDepth : -20, p.y() - tabLength / 2, tabDepth + 20, tabLength);
        const double corner = std::min(tabLength / 2, tabDepth);
        black.drawRoundedRect(tab, corner, corner);
        if (drop.neck > 0.3) {
            QPen neck(Qt::black, drop.neck);
            neck.setCapStyle(Qt::RoundCap);
            black.setPen(neck);
            black.drawLine(QPointF(right ? edgeX + 4 : edgeX - 4, p.y()), p);
            // Without this reset the drop's ellipse below would also be stroked, at the neck's
            // width.
            black.setPen(Qt::NoPen);
        }
        // Blurring and thresholding pull a small round shape inward, so the ellipse is drawn
        // larger by g: 25 / 40 = 0.625 at a radius of 20. The floor of 8 limits g to 1.5625 and
        // keeps a zero radius from dividing by zero.
        const double g = dropSigma * dropSigma / (2 * std::max(drop.radius, 8.0));
        black.drawEllipse(p, rx + g, ry + g);
    }
    const QColor body = QColor::fromRgb(bodyHex(drop.buttonBlend, env.theme.stripFill, env.theme.shell));
    m_liquid = LiquidDropFilter::apply(layer, dropSigma, body);
}

} // namespace ferrick::hub

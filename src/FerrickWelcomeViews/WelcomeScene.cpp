/*
 * Paints the small pictures of the welcome pages and swings most of them gently between two poses.
 * Showing the widget starts a timer; each tick turns the elapsed time into a phase from 0 to 1 and
 * asks for a repaint of the part that moves. The paint event hands that phase to the static
 * paint(), which draws the frame and passes a Canvas to the drawing of the scene's kind. Hiding
 * stops the timer and saves the time run so far, so the motion resumes where it left off.
 * motionRect repeats the drawings' measurements, so a change to a moving part must be made in both
 * places.
 */
#include "FerrickWelcomeViews/WelcomeScene.h"

#include "FerrickWelcomeViews/WelcomeSymbolCache.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QEasingCurve>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace ferrick::welcome {

using design::DesignEnvironment;
using design::DSRadiusRole;
using design::DSRoundedRectangle;
namespace DSColor = design::DSColor;

namespace {

// Does not clamp: t = 0.5 between 22 and 150 gives 86, and a t beyond 1 would overshoot. The
// drawings rely on paint() having limited the phase.
double lerp(double from, double to, double t)
{
    return from + (to - from) * t;
}

QColor withOpacity(QColor color, double opacity)
{
    // Scales the alpha the colour already has: a half-transparent colour at 0.55 ends near 0.275,
    // not at 0.55.
    color.setAlphaF(float(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return color;
}

/// Everything one drawing needs: the painter, the scene's rectangle, the
/// environment and the phase.
struct Canvas {
    // The painter, environment and tool list are references, so a Canvas must not outlive the
    // paint call it was made for.
    QPainter &painter;
    QRectF rect;
    const DesignEnvironment &env;
    double t;
    bool bubble;
    const QStringList &introTools;

    QColor color(design::ThemeToken token) const { return env.themeColor(token); }
    void shape(DSRadiusRole role, const QRectF &r, const QColor &fill, std::optional<QColor> border = {},
               double borderWidth = 1) const
    {
        DSRoundedRectangle shape(role);
        // A fully transparent fill is left out, which lets a caller draw a border alone, as the
        // switcher's cards do.
        if (fill.alpha() > 0)
            shape = shape.fill(fill);
        if (border)
            shape = shape.strokeBorder(*border, borderWidth);
        shape.draw(painter, r, env.styleTokens());
    }
    void capsule(const QRectF &r, const QColor &fill) const
    {
        // Half the shorter side makes the ends round whichever way the bar lies: a bar 3 wide and
        // 20 high gets a radius of 1.5.
        const double radius = std::min(r.width(), r.height()) / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(r, radius, radius);
    }
    design::DSStyledFont font(double size, int weight) const
    {
        return design::DSKit::font(design::DSFont::text(size, weight), env);
    }
};

/// A symbol drawn at a font size takes about the font's line height.
double symbolSide(double fontSize)
{
    // Rounded to whole points: 11 gives 12.65 and so 13, 13 gives 15, and 26 gives 30.
    return std::round(fontSize * 1.15);
}

// MARK: shared parts

void menuBar(const Canvas &c)
{
    c.painter.fillRect(QRectF(c.rect.left(), c.rect.top(), c.rect.width(), 14),
                       withOpacity(c.color(DSColor::elevated), 0.55));
}

void door(const Canvas &c)
{
    // The floating island is shown as a tab on the right edge, any other surface as a notch at the
    // top centre.
    if (c.bubble) {
        const QRectF tab(c.rect.right() - 10, c.rect.top() + 36, 10, 34);
        c.shape(DSRadiusRole::Pill, tab, c.color(DSColor::panelFill), c.color(DSColor::border));
        return;
    }
    // The camera notch: square top corners, round bottom ones.
    const QRectF notch(c.rect.center().x() - 48, c.rect.top(), 96, 22);
    // Each quadTo uses the sharp corner as its control point, which bends the last 10 points of
    // both edges into one curve. The closing line runs up the left side.
    const double r = 10;
    QPainterPath path;
    path.moveTo(notch.topLeft());
    path.lineTo(notch.topRight());
    path.lineTo(notch.right(), notch.bottom() - r);
    path.quadTo(notch.right(), notch.bottom(), notch.right() - r, notch.bottom());
    path.lineTo(notch.left() + r, notch.bottom());
    path.quadTo(notch.left(), notch.bottom(), notch.left(), notch.bottom() - r);
    path.closeSubpath();
    c.painter.fillPath(path, Qt::black);
}

constexpr double rowHeight = 22; // 4 + an 11-point line + 4
constexpr double rowSpacing = 2;

/// One list row: symbol, title, highlighted on a raised small rectangle.
void row(const Canvas &c, const QRectF &r, const QString &symbol, const QString &title, bool highlighted)
{
    if (highlighted)
        c.shape(DSRadiusRole::Sm, r, c.color(DSColor::elevated));
    // The padding leaves 14 of the row's 22 points for the text. The symbol is 13 wide with a gap
    // of 8, so the title starts 21 points in from the padding.
    const QRectF inner = r.adjusted(10, 4, -10, -4);
    const double side = symbolSide(11);
    const QColor secondary = c.color(DSColor::textSecondary);
    WelcomeSymbolCache::paint(c.painter, QRectF(inner.left(), inner.center().y() - side / 2, side, side), symbol,
                              secondary);
    const QRectF titleRect(inner.left() + side + 8, inner.top(), inner.width() - side - 8, inner.height());
    design::DSKit::drawText(c.painter, titleRect,
                            c.font(11, highlighted ? design::DSWeight::medium : design::DSWeight::regular), title,
                            highlighted ? c.color(DSColor::text) : secondary);
}

struct RowSpec {
    const char *symbol;
    QString title;
    bool highlighted;
};

void rows(const Canvas &c, const QRectF &listRect, const std::vector<RowSpec> &specs)
{
    double y = listRect.top();
    for (const RowSpec &spec : specs) {
        row(c, QRectF(listRect.left(), y, listRect.width(), rowHeight), QString::fromLatin1(spec.symbol), spec.title,
            spec.highlighted);
        // Rows start 24 points apart: 22 of height and 2 of spacing.
        y += rowHeight + rowSpacing;
    }
}

double listHeight(std::size_t count)
{
    // Four rows take 4 × 22 + 3 × 2 = 94. The test for zero is needed because count is unsigned
    // and count - 1 would wrap round to a huge number.
    return count * rowHeight + (count > 0 ? (count - 1) * rowSpacing : 0);
}

// MARK: kinds

/// The introduction panel's rows as a picture, made once per tools, palette,
/// style and pixel ratio.
QPixmap introList(const Canvas &c, const QSizeF &size)
{
    static QString cachedKey;
    static QPixmap cached;
    const qreal ratio = c.painter.device() ? c.painter.device()->devicePixelRatioF() : 1.0;
    // The key names what changes the picture. Height is missing because it follows from the number
    // of tools, which the key already lists. One picture is kept at a time, so two scenes with
    // different keys would take turns redrawing it.
    const QString key = c.introTools.join(QLatin1Char('|')) + QLatin1Char('#')
        + QString::number(c.color(DSColor::text).rgba(), 16) + QString::number(c.color(DSColor::elevated).rgba(), 16)
        + QString::number(c.color(DSColor::textSecondary).rgba(), 16) + QString::number(int(c.env.style))
        + QLatin1Char('@') + QString::number(ratio) + QLatin1Char('x') + QString::number(size.width());
    if (key == cachedKey && !cached.isNull())
        return cached;
    // At a ratio of 2, a list of 244 × 94 points becomes 488 × 188 pixels. With no tools the
    // height would be 0 and the pixmap null, so each side is at least one pixel; the painter can
    // then start and the result counts as cached.
    QPixmap image((size * ratio).toSize().expandedTo(QSize(1, 1)));
    // Set before painting, so that the drawing below works in points and not in device pixels.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The painter lives in a block of its own, so that painting has ended before the picture
        // is stored in the cache.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const Canvas inner{painter, QRectF(QPointF(0, 0), size), c.env, c.t, c.bubble, c.introTools};
        // Matched by index with allIntroTools(), so a tool added or moved there needs the same
        // change here.
        static const char *const symbols[] = {"mic", "doc.on.clipboard", "rectangle.on.rectangle", "note.text"};
        std::vector<RowSpec> specs;
        const QStringList &all = WelcomeScene::allIntroTools();
        // Goes through the full list, so the rows keep its order whatever the order of introTools,
        // and a name it does not know gets no row. The first row added is the highlighted one:
        // with Notes and Clipboard chosen, that is Clipboard.
        for (int i = 0; i < all.size(); ++i) {
            if (c.introTools.contains(all.at(i)))
                specs.push_back({symbols[i], all.at(i), specs.empty()});
        }
        rows(inner, QRectF(QPointF(0, 0), size), specs);
    }
    cachedKey = key;
    cached = image;
    return cached;
}

void introScene(const Canvas &c)
{
    menuBar(c);
    door(c);
    const double width = 260;
    // The panel opens from 22 points, the height of the notch, to 150.
    const double height = lerp(22, 150, c.t);
    const QRectF panel = c.bubble ? QRectF(c.rect.right() - 16 - width, c.rect.top() + 30, width, height)
                                  : QRectF(c.rect.center().x() - width / 2, c.rect.top() + 14, width, height);
    c.shape(DSRadiusRole::Lg, panel, c.color(DSColor::panelFill), c.color(DSColor::border));
    if (c.t <= 0)
        return;
    // The list is the same on every frame: drawn once into a picture, then
    // only faded in and clipped to the growing panel.
    const QRectF list(panel.left() + 8, panel.top() + 8, width - 16, listHeight(c.introTools.size()));
    c.painter.save();
    // The clip lies one point inside the panel, so the list is cut off at the growing lower edge
    // without covering the border.
    c.painter.setClipRect(panel.adjusted(1, 1, -1, -1), Qt::IntersectClip);
    c.painter.setOpacity(c.t);
    c.painter.drawPixmap(list.topLeft(), introList(c, list.size()));
    c.painter.restore();
}

void hubScene(const Canvas &c)
{
    menuBar(c);
    door(c);
    const double side = symbolSide(26);
    QPointF origin;
    // On the floating island the pointer just rises, from 96 to 40 below the top. On the other
    // surfaces it also moves sideways, from 70 to 8 points right of centre; halfway it is 39 right
    // and 68 down.
    if (c.bubble)
        origin = QPointF(c.rect.right() - 24 - side, c.rect.top() + lerp(96, 40, c.t));
    else
        origin = QPointF(c.rect.center().x() - side / 2 + lerp(70, 8, c.t), c.rect.top() + lerp(96, 40, c.t));
    WelcomeSymbolCache::paint(c.painter, QRectF(origin, QSizeF(side, side)), QStringLiteral("cursorarrow.click.2"),
                              c.color(DSColor::text));
}

void dictationScene(const Canvas &c)
{
    constexpr int bars = 22;
    const double micSide = symbolSide(13);
    const double waveWidth = bars * 3 + (bars - 1) * 3;
    // Bar 3 has the greatest height barHeight can give, 29, so the pill is sized for the tallest
    // bar and keeps its size while the bars move.
    const double contentHeight = std::max(micSide, WelcomeScene::barHeight(3));
    const QSizeF pill(16 + micSide + 8 + waveWidth + 16, 8 + contentHeight + 8);
    const QRectF r(c.rect.center().x() - pill.width() / 2, c.rect.center().y() - pill.height() / 2, pill.width(),
                   pill.height());
    c.shape(DSRadiusRole::Pill, r, c.color(DSColor::panelFill), c.color(DSColor::border));
    WelcomeSymbolCache::paint(c.painter, QRectF(r.left() + 16, r.center().y() - micSide / 2, micSide, micSide),
                              QStringLiteral("mic.fill"), c.color(DSColor::text));
    const QColor barColor = c.color(DSColor::textSecondary);
    double x = r.left() + 16 + micSide + 8;
    for (int i = 0; i < bars; ++i) {
        // Each bar is centred on the pill's middle line, so it grows up and down equally. The step
        // of 6 is a width of 3 and a gap of 3.
        const double h = WelcomeScene::barHeight(i, c.t);
        c.capsule(QRectF(x, r.center().y() - h / 2, 3, h), barColor);
        x += 6;
    }
}

void clipboardScene(const Canvas &c)
{
    // Nothing here depends on the phase, which is why moves() is false for this kind and
    // motionRect has no area for it.
    const std::vector<RowSpec> specs = {
        {"doc.on.clipboard", QStringLiteral("Ondrel keeps everything you copy."), true},
        {"doc.text", QStringLiteral("Meeting notes, Thursday"), false},
        {"link", WelcomeScene::sampleLink(), false},
        {"photo", QStringLiteral("Screenshot 2026-10-05"), false},
    };
    const QSizeF size(320, 8 + listHeight(specs.size()) + 8);
    const QRectF panel(c.rect.center().x() - size.width() / 2, c.rect.center().y() - size.height() / 2, size.width(),
                       size.height());
    c.shape(DSRadiusRole::Lg, panel, c.color(DSColor::panelFill), c.color(DSColor::border));
    rows(c, panel.adjusted(8, 8, -8, -8), specs);
}

void switcherScene(const Canvas &c)
{
    const QSizeF card(78, 56);
    // Four cards of 78, three gaps of 10 and a margin of 10 at each end make 362 points.
    // motionRect's width of 370 depends on this sum.
    const QSizeF size(10 + 4 * card.width() + 3 * 10 + 10, 10 + card.height() + 10);
    const QRectF panel(c.rect.center().x() - size.width() / 2, c.rect.center().y() - size.height() / 2, size.width(),
                       size.height());
    c.shape(DSRadiusRole::Lg, panel, c.color(DSColor::panelFill));
    const QColor plain = c.color(DSColor::border);
    const QColor chosen = c.color(DSColor::text);
    for (int i = 0; i < 4; ++i) {
        const QRectF r(panel.left() + 10 + i * (card.width() + 10), panel.top() + 10, card.width(), card.height());
        c.shape(DSRadiusRole::Md, r, c.color(DSColor::elevated));
        c.painter.fillRect(QRectF(r.left(), r.top(), r.width(), 8), plain);
        // Card 1 is selected at phase 0 and card 2 at phase 1; the border
        // moves between them with the phase. Cards 0 and 3 never are.
        const double selected = i == 1 ? 1 - c.t : (i == 2 ? c.t : 0);
        // Drawn last with a transparent fill, so that the border lies over the card and its title
        // strip. At phase 0.25, card 1 is 0.75 selected with a border of 1.375 and card 2 is 0.25
        // selected with 1.125.
        c.shape(DSRadiusRole::Md, r, Qt::transparent, design::DSKit::blend(plain, chosen, selected),
                lerp(1, 1.5, selected));
    }
}

void dockScene(const Canvas &c)
{
    const QSizeF preview(110, 66);
    const QSizeF dock(16 + 7 * 26 + 6 * 10 + 16, 8 + 26 + 8);
    const double bottom = c.rect.bottom() - 8;
    const QRectF dockRect(c.rect.center().x() - dock.width() / 2, bottom - dock.height(), dock.width(), dock.height());
    const QRectF previewRect(c.rect.center().x() - preview.width() / 2, dockRect.top() - 8 - preview.height(),
                             preview.width(), preview.height());
    // The opacity is meant for the preview alone; restoring the painter before the dock is drawn
    // keeps the dock solid.
    c.painter.save();
    c.painter.setOpacity(lerp(0.15, 1, c.t));
    c.shape(DSRadiusRole::Md, previewRect, c.color(DSColor::elevated), c.color(DSColor::border));
    c.painter.restore();
    c.shape(DSRadiusRole::Pill, dockRect, c.color(DSColor::panelFill));
    for (int i = 0; i < 7; ++i) {
        const QRectF icon(dockRect.left() + 16 + i * 36, dockRect.top() + 8, 26, 26);
        // Icon 3 is the middle one of seven. It spans 124 to 150 in a dock 274 wide, so it sits
        // right under the centred preview.
        c.shape(DSRadiusRole::Md, icon, c.color(i == 3 ? DSColor::textSecondary : DSColor::elevated));
    }
}

void notesScene(const Canvas &c)
{
    const QSizeF size(280, 16 + 5 + 8 + 5 + 8 + 14 + 16);
    const QRectF card(c.rect.center().x() - size.width() / 2, c.rect.center().y() - size.height() / 2, size.width(),
                      size.height());
    c.shape(DSRadiusRole::Lg, card, c.color(DSColor::panelFill), c.color(DSColor::border));
    const double x = card.left() + 16;
    double y = card.top() + 16;
    c.capsule(QRectF(x, y, 160, 5), c.color(DSColor::textSecondary));
    y += 5 + 8;
    c.capsule(QRectF(x, y, 220, 5), c.color(DSColor::border));
    y += 5 + 8;
    // The offset of 4.5 centres the 5-point line on the 14-point caret beside it.
    c.capsule(QRectF(x, y + 4.5, 90, 5), c.color(DSColor::border));
    // The caret fades between 0.1 and 1 and is the one part of this scene that moves.
    c.painter.fillRect(QRectF(x + 90 + 2, y, 2, 14), withOpacity(c.color(DSColor::text), lerp(0.1, 1, c.t)));
}

} // namespace

// Gives the area a new phase can change, so that advance() need not repaint the whole scene. It
// must cover both end poses and all between; a part outside it would keep stale pixels.
QRectF WelcomeScene::motionRect(Kind kind, core::HubSurfaceID surface, const QRectF &rect)
{
    const bool bubble = surface == core::HubSurfaceID::FloatingIsland;
    // The same places the drawings use, widened by a point for antialiasing.
    QRectF moving;
    switch (kind) {
    case Kind::Intro:
        moving = bubble ? QRectF(rect.right() - 16 - 260, rect.top() + 30, 260, 150)
                        : QRectF(rect.center().x() - 130, rect.top() + 14, 260, 150);
        break;
    case Kind::Hub: {
        // Covers the pointer's whole path: from 40 down to 96 plus its own side, and, away from
        // the floating island, from 8 to 70 points sideways plus that side.
        const double side = symbolSide(26);
        moving = bubble ? QRectF(rect.right() - 24 - side, rect.top() + 40, side, 56 + side)
                        : QRectF(rect.center().x() - side / 2 + 8, rect.top() + 40, 62 + side, 56 + side);
        break;
    }
    case Kind::Dictation:
    case Kind::Switcher:
        // The pill or the panel, centred; their widths are at most 362.
        moving = QRectF(rect.center().x() - 185, rect.top(), 370, rect.height());
        break;
    case Kind::Dock:
        // Counted up from the bottom: margin 8, dock 42, gap 8, preview 66. The dock itself stays
        // still and is left out.
        moving = QRectF(rect.center().x() - 55, rect.bottom() - 8 - 42 - 8 - 66, 110, 66);
        break;
    case Kind::Notes:
        // Starts where the third line of text ends. The caret lies 2 to 4 points further on, well
        // within the 8.
        moving = QRectF(rect.center().x() - 140 + 16 + 90, rect.top(), 8, rect.height());
        break;
    case Kind::Clipboard:
        return {};
    }
    // The cut to rect keeps the update inside the widget when it is narrower than the moving part.
    return moving.adjusted(-1, -1, 1, 1).intersected(rect);
}

// The drawings use fixed measurements, so each height must leave room for its scene: the dock
// picture, for one, needs 8 + 42 + 8 + 66 = 124 of its 150.
int WelcomeScene::height(Kind kind)
{
    switch (kind) {
    case Kind::Intro:
        return 228;
    case Kind::Hub:
        return 150;
    case Kind::Dictation:
        return 84;
    case Kind::Clipboard:
        return 156;
    case Kind::Switcher:
        return 108;
    case Kind::Dock:
        return 150;
    case Kind::Notes:
        return 96;
    }
    return 96;
}

bool WelcomeScene::moves(Kind kind)
{
    return kind != Kind::Clipboard;
}

WelcomeScene::Kind WelcomeScene::kindForProbeStep(int step)
{
    switch (step) {
    case 5:
        return Kind::Hub;
    case 6:
        return Kind::Dictation;
    case 7:
        return Kind::Clipboard;
    case 8:
        return Kind::Switcher;
    case 9:
        return Kind::Dock;
    // Step 10 and any number outside 5 to 9 end here. Intro is not reachable by step.
    default:
        return Kind::Notes;
    }
}

double WelcomeScene::barHeight(int index)
{
    // Gives 8, 15, 22, 29, 14 and so on, from 8 to 29. As 7 and 22 share no factor, the 22 bars
    // all differ in height, which looks uneven yet is the same on every frame.
    return double((7 * index) % 22 + 8);
}

double WelcomeScene::barHeight(int index, double phase)
{
    const double full = barHeight(index);
    // At phase 0 a bar has half its height but no less than 6: bar 3 swings from 14.5 to 29, bar 0
    // from 6 to 8.
    return lerp(std::max(full / 2, 6.0), full, std::clamp(phase, 0.0, 1.0));
}

QString WelcomeScene::sampleLink()
{
    return QStringLiteral("ferrick.app/ondrel");
}

const QStringList &WelcomeScene::allIntroTools()
{
    static const QStringList tools = {QStringLiteral("Dictation"), QStringLiteral("Clipboard"),
                                      QStringLiteral("Window switcher"), QStringLiteral("Notes")};
    return tools;
}

void WelcomeScene::setIntroTools(QStringList tools)
{
    m_introTools = std::move(tools);
    // Repaints the whole widget, which also covers a still scene, where no timer would bring the
    // new rows to the screen.
    update();
}

void WelcomeScene::paint(QPainter &painter, const QRectF &rect, Kind kind, core::HubSurfaceID surface, double phase,
                         const DesignEnvironment &environment, const QStringList &introTools)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const auto &tokens = environment.styleTokens();
    // The frame: a large rounded rectangle with a vertical gradient from the
    // theme's surface to its container colour, bordered, clipping the drawing.
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, environment.themeColor(design::ThemeToken::Surface));
    gradient.setColorAt(1, environment.themeColor(design::ThemeToken::Container));
    DSRoundedRectangle(DSRadiusRole::Lg).fill(gradient).draw(painter, rect, tokens);
    // This second save is for the clip alone. It is undone before the border is drawn, so that the
    // border's outer edge is not cut by the clip.
    painter.save();
    design::dsClip(painter, rect, tokens, DSRadiusRole::Lg);
    // The phase is limited here once for all the drawings.
    const Canvas canvas{painter, rect, environment, std::clamp(phase, 0.0, 1.0),
                        surface == core::HubSurfaceID::FloatingIsland, introTools};
    switch (kind) {
    case Kind::Intro:
        introScene(canvas);
        break;
    case Kind::Hub:
        hubScene(canvas);
        break;
    case Kind::Dictation:
        dictationScene(canvas);
        break;
    case Kind::Clipboard:
        clipboardScene(canvas);
        break;
    case Kind::Switcher:
        switcherScene(canvas);
        break;
    case Kind::Dock:
        dockScene(canvas);
        break;
    case Kind::Notes:
        notesScene(canvas);
        break;
    }
    painter.restore();
    DSRoundedRectangle(DSRadiusRole::Lg)
        .strokeBorder(environment.themeColor(DSColor::border), 1)
        .draw(painter, rect, tokens);
    painter.restore();
}

WelcomeScene::WelcomeScene(Kind kind, core::HubSurfaceID surface, bool reduceMotion, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_surface(surface)
    , m_reduceMotion(reduceMotion)
{
    setObjectName(QStringLiteral("WelcomeScene"));
    setFixedHeight(height(kind));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The corners outside the rounded frame stay unpainted, so Qt must not take the widget for
    // opaque.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    design::DSKit::setAccessibilityHidden(this, true);
}

WelcomeScene::~WelcomeScene() = default;

bool WelcomeScene::isAnimating() const
{
    // The timer does not exist until a moving scene is first shown.
    return m_frames && m_frames->isActive();
}

QSize WelcomeScene::sizeHint() const
{
    return {480, height(m_kind)};
}

QSize WelcomeScene::minimumSizeHint() const
{
    return {120, height(m_kind)};
}

double WelcomeScene::phaseAt(qint64 elapsedMs)
{
    const qint64 cycle = 2 * qint64(swingMs);
    // The second remainder brings a negative time into the cycle as well. One cycle is a swing up
    // and a swing back: at one and a half swings progress is back at 0.5, and at two swings it is
    // 0.
    const qint64 within = ((elapsedMs % cycle) + cycle) % cycle;
    const double progress = within <= swingMs ? double(within) / swingMs : double(cycle - within) / swingMs;
    return QEasingCurve(QEasingCurve::InOutSine).valueForProgress(progress);
}

void WelcomeScene::startMotion()
{
    if (m_reduceMotion || !moves(m_kind)) {
        // Still: the final pose at once.
        m_phase = 1;
        update();
        return;
    }
    if (!m_frames) {
        m_frames = new QTimer(this);
        m_frames->setInterval(frameIntervalMs);
        connect(m_frames, &QTimer::timeout, this, [this] { advance(); });
    }
    // A call while the timer runs leaves the clock alone; restarting it would drop the time since
    // the last start and make the picture jump.
    if (!m_frames->isActive()) {
        m_running.start();
        m_frames->start();
    }
}

void WelcomeScene::advance()
{
    const double phase = phaseAt(m_swungMs + m_running.elapsed());
    // Two ticks within the same millisecond give the same phase and need no repaint.
    if (phase == m_phase)
        return;
    m_phase = phase;
    // toAlignedRect rounds outwards, so pixels touched in part are repainted too.
    update(motionRect(m_kind, m_surface, QRectF(rect())).toAlignedRect());
}

void WelcomeScene::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startMotion();
}

void WelcomeScene::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_frames && m_frames->isActive()) {
        m_frames->stop();
        // Adds the time of this showing to the total. A scene hidden after 700 ms goes on from 700
        // ms, however long it was hidden.
        m_swungMs += m_running.elapsed();
    }
}

void WelcomeScene::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The environment is read at each paint, so a changed theme shows with the next one.
    paint(painter, QRectF(rect()), m_kind, m_surface, m_phase, design::DesignScope::environment(this), m_introTools);
}

} // namespace ferrick::welcome

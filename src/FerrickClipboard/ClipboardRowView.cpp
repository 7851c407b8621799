/*
 * Paints one history item by hand and turns pointer and keyboard input into the owner's callbacks.
 * Three values shape the picture: the hover progress, the pin amount and the entrance set from
 * outside; a change of them asks for a repaint, and paintEvent() combines them. The two child
 * buttons carry the names, tooltips and keyboard access of the pin and menu marks, while the row
 * itself draws the marks and tests the pointer against the same rectangles. setRow() swaps the
 * content in place, so the view and its running animations outlive a change of the list.
 */
#include "FerrickClipboard/ClipboardRowView.h"

#include "FerrickClipboard/ClipboardMotion.h"
#include "FerrickClipboard/ClipboardRowEntrance.h"

#include "FerrickDesign/DSBadge.h"
#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSOverlayButton.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSShadow.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DesignScope.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace ferrick::clipboard {

using design::DesignEnvironment;
using design::DesignScope;
using design::DSAccentRole;
using design::DSControlPaint;
using design::DSRadiusRole;
using design::DSRoundedRectangle;
using design::ThemeToken;

namespace {

// The face is the thumbnail tile with an inset above and below. The row adds lift room outside it,
// because painting is clipped to the widget and the hovered face grows.
constexpr int faceHeight = ClipboardRowView::tileSize + 2 * ClipboardRowView::inset;
constexpr int rowHeight = faceHeight + 2 * ClipboardRowView::liftRoomY;
constexpr double badgePaddingX = 6;
constexpr double badgeHeight = 16;

// Multiplies rather than replaces: a colour at 0.5 with `alpha` 0.4 ends at 0.2.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

/// Up to `maxLines` lines of `text` wrapped in `width`, the last one elided.
QStringList wrapped(const QString &text, const QFont &font, double width, int maxLines)
{
    QStringList lines;
    const QFontMetricsF metrics(font);
    QString flat = text;
    // Line breaks and tabs become spaces, so the layout wraps by width alone and a preview's own
    // breaks use up none of the few lines.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
    QTextLayout layout(flat, font);
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not just what fits, so elidedText()
        // can tell that something is left over and show the ellipsis.
        if (lines.size() == maxLines - 1) {
            lines.append(metrics.elidedText(flat.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        lines.append(flat.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace

ClipboardRowView::ClipboardRowView(ClipboardRow row, QImage thumbnail, QWidget *parent)
    : QWidget(parent)
    , m_row(std::move(row))
    , m_thumbnail(std::move(thumbnail))
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(shownPreview(m_row));
    setCursor(Qt::PointingHandCursor);
    if (m_row.kind == ClipboardItemKind::FileURL && m_row.isFileUnavailable)
        setToolTip(QStringLiteral("The files of this copy are gone"));
    m_hoverAnimation = design::DSKit::progressAnimation(this, hoverAnimationMs, QEasingCurve::OutQuad, [this] {
        design::DSShadow::applyBetween(this, design::DSShadowStyle::sm, design::DSShadowStyle::md, hoverProgress());
        update();
    });
    design::DSShadow::applyBetween(this, design::DSShadowStyle::sm, design::DSShadowStyle::md, 0);
    // Both ends are equal, so a row created pinned appears pinned without a spring.
    m_pinFrom = m_pinTo = m_row.isPinned ? 1 : 0;
    // Linear 0 → 1 over the spring's settling time; pinAmount() shapes it.
    m_pinAnimation = new QVariantAnimation(this);
    m_pinAnimation->setStartValue(0.0);
    m_pinAnimation->setEndValue(1.0);
    m_pinAnimation->setDuration(ClipboardMotion::settleMs(ClipboardMotion::pin));
    connect(m_pinAnimation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(m_pinAnimation, &QVariantAnimation::finished, this, [this] { update(); });
    // onPinToggle is read when the button is activated, so the owner may set it after
    // construction, and an unset one does nothing.
    auto *pin = new design::DSOverlayButton(this, [this] {
        if (onPinToggle)
            onPinToggle();
    });
    auto *menu = new design::DSOverlayButton(this, [this] { openMenuFromButton(); });
    // The keyboard reaches both as it reaches every other button of the panel.
    pin->makeKeyboardReachable();
    menu->makeKeyboardReachable();
    m_pinButton = pin;
    m_menuButton = menu;
    m_menuButton->setAccessibleName(QStringLiteral("More actions"));
    m_menuButton->setToolTip(QStringLiteral("Copy again, copy as plain text, pin, delete"));
    updateButtons();
}

QString ClipboardRowView::pinLabel(bool pinned)
{
    return pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin");
}

QString ClipboardRowView::pinTooltip(bool pinned)
{
    return pinned ? QStringLiteral("Stop keeping this at the top") : QStringLiteral("Keep this at the top");
}

void ClipboardRowView::updateButtons()
{
    m_pinButton->setAccessibleName(pinLabel(m_row.isPinned));
    m_pinButton->setToolTip(pinTooltip(m_row.isPinned));
    m_pinButton->setGeometry(pinButtonRect());
    m_menuButton->setGeometry(menuButtonRect());
}

void ClipboardRowView::openMenuFromButton()
{
    // Opens at the button's lower left corner in screen coordinates; the keyboard and a click on
    // the mark both end here.
    if (onMenu)
        onMenu(mapToGlobal(menuButtonRect().bottomLeft()));
}

void ClipboardRowView::resizeEvent(QResizeEvent *event)
{
    updateButtons();
    QWidget::resizeEvent(event);
}

void ClipboardRowView::setRow(ClipboardRow row, QImage thumbnail)
{
    const bool pinChanged = row.isPinned != m_row.isPinned;
    // Taken before m_pinFrom and m_pinTo change, as pinAmount() is computed from them. A pin
    // undone at 0.3 then runs from 0.3 to 0 instead of jumping to 1 first.
    const double drawnPin = pinAmount();
    m_row = std::move(row);
    m_thumbnail = std::move(thumbnail);
    setAccessibleName(shownPreview(m_row));
    setToolTip(m_row.kind == ClipboardItemKind::FileURL && m_row.isFileUnavailable
                   ? QStringLiteral("The files of this copy are gone")
                   : QString());
    updateButtons();
    // An update without a pin change leaves a running spring alone.
    if (pinChanged) {
        // From where it is drawn, so a quick pin and unpin turns back smoothly.
        m_pinFrom = drawnPin;
        m_pinTo = m_row.isPinned ? 1 : 0;
        m_pinAnimation->stop();
        m_pinAnimation->start();
    }
    update();
}

double ClipboardRowView::pinAmount() const
{
    // Stopped means exactly at the end, whatever the curve's last value was. While running the
    // result may pass 0 or 1, so a caller that needs a fraction has to clamp it.
    if (m_pinAnimation->state() != QAbstractAnimation::Running)
        return m_pinTo;
    const double t = ClipboardMotion::progress(ClipboardMotion::pin, m_pinAnimation->currentTime() / 1000.0);
    return m_pinFrom + (m_pinTo - m_pinFrom) * t;
}

QRectF ClipboardRowView::faceRect() const
{
    return QRectF(rect()).adjusted(liftRoomX, liftRoomY, -liftRoomX, -liftRoomY);
}

// Grows from 1 to hoverScale with the lift, but no wider than the row. A 300 point face in a 308
// point row may reach 306 / 300 = 1.02; the inner maximum of 1 keeps a very tight row from
// shrinking its face.
double ClipboardRowView::fittedScale(double lift, double faceWidth, double rowWidth)
{
    double scale = 1 + (hoverScale - 1) * std::clamp(lift, 0.0, 1.0);
    // A point short of the edges: the face's antialiased rim stays inside too.
    if (faceWidth > 0 && rowWidth > 0)
        scale = std::min(scale, std::max(1.0, (rowWidth - 2) / faceWidth));
    return scale;
}

ClipboardRowView::~ClipboardRowView() = default;

double ClipboardRowView::hoverProgress() const
{
    return design::DSKit::progress(m_hoverAnimation);
}

void ClipboardRowView::setEntrance(double progress)
{
    const double clamped = std::clamp(progress, 0.0, 1.0);
    // Equal values return early, so repeated ticks after the arrival cause no repaint.
    if (clamped == m_entrance)
        return;
    m_entrance = clamped;
    update();
}

bool ClipboardRowView::event(QEvent *event)
{
    // The buttons let the pointer through to the row, so the row shows their tooltips.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        for (QAbstractButton *button : {m_pinButton, m_menuButton}) {
            if (button->geometry().contains(help->pos())) {
                // The button's geometry is in row coordinates, as showText() expects with `this`,
                // so the tooltip goes away when the pointer leaves the button's area. Returning
                // true keeps the row's own tooltip from replacing it.
                QToolTip::showText(help->globalPos(), button->toolTip(), this, button->geometry());
                return true;
            }
        }
    }
    // The shadow is applied to the widget and not painted in paintEvent(), so a repaint alone
    // would not renew it for the new environment. A reparenting in ClipboardRowStack::setItems()
    // comes through here too.
    if (design::DSKit::isEnvironmentChange(event) || event->type() == QEvent::ParentChange)
        design::DSShadow::applyBetween(this, design::DSShadowStyle::sm, design::DSShadowStyle::md, hoverProgress());
    return QWidget::event(event);
}

// Plain text and images get no badge, and a file row gets one only when its files are gone.
std::optional<QString> ClipboardRowView::kindBadge(const ClipboardRow &row)
{
    switch (row.kind) {
    case ClipboardItemKind::Rtf:
        return QStringLiteral("RTF");
    case ClipboardItemKind::Html:
        return QStringLiteral("HTML");
    case ClipboardItemKind::Multi:
        return QStringLiteral("RICH");
    case ClipboardItemKind::FileURL:
        // Spelled as an optional because a QString and nullopt have no common type for the
        // conditional.
        return row.isFileUnavailable ? std::optional<QString>(QStringLiteral("MISSING")) : std::nullopt;
    case ClipboardItemKind::Text:
    case ClipboardItemKind::Image:
        break;
    }
    return std::nullopt;
}

QString ClipboardRowView::kindIcon(ClipboardItemKind kind)
{
    // There is no default case, so a compiler warning can point here when a kind is added; the
    // empty name after the switch covers a value outside the enum.
    switch (kind) {
    case ClipboardItemKind::Text:
        return QStringLiteral("text.alignleft");
    case ClipboardItemKind::Rtf:
        return QStringLiteral("doc.richtext");
    case ClipboardItemKind::Html:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case ClipboardItemKind::Image:
        return QStringLiteral("photo.fill");
    case ClipboardItemKind::FileURL:
        return QStringLiteral("folder.fill");
    case ClipboardItemKind::Multi:
        return QStringLiteral("doc.on.doc.fill");
    }
    return {};
}

QColor ClipboardRowView::kindTint(ClipboardItemKind kind, const DesignEnvironment &env)
{
    switch (kind) {
    case ClipboardItemKind::Text:
    case ClipboardItemKind::Rtf:
        return env.themeColor(ThemeToken::Info);
    case ClipboardItemKind::Html:
        return env.accentColor(DSAccentRole::Soft);
    case ClipboardItemKind::Image:
        return env.themeColor(ThemeToken::Success);
    case ClipboardItemKind::FileURL:
        return env.themeColor(ThemeToken::Warning);
    case ClipboardItemKind::Multi:
        return env.accentColor(DSAccentRole::Mark);
    }
    return env.themeColor(ThemeToken::Info);
}

// An empty preview shows as a dash. Painting and the accessible name both come through here and so
// agree.
QString ClipboardRowView::shownPreview(const ClipboardRow &row)
{
    return row.preview.isEmpty() ? QStringLiteral("\u2014") : row.preview;
}

// ClipboardRowStack uses the height only and gives the row its own width.
QSize ClipboardRowView::sizeHint() const
{
    return {320, rowHeight};
}

// Measured from the right edge, with the pin button placed relative to it. Painting, hit-testing,
// the child buttons and the text column's right end share these two rectangles, so a change here
// moves them all.
QRect ClipboardRowView::menuButtonRect() const
{
    return {width() - liftRoomX - inset - buttonWidth, liftRoomY + inset, buttonWidth, tileSize};
}

QRect ClipboardRowView::pinButtonRect() const
{
    return {menuButtonRect().left() - 4 - buttonWidth, liftRoomY + inset, buttonWidth, tileSize};
}

void ClipboardRowView::paintTile(QPainter &painter, const QRectF &rect, const DesignEnvironment &env) const
{
    const auto &tokens = env.styleTokens();
    if (!m_thumbnail.isNull()) {
        painter.save();
        design::dsClip(painter, rect, tokens, DSRadiusRole::Md);
        // Scaled to fill the square, cropped, aspect kept.
        const QSizeF size = QSizeF(m_thumbnail.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
        // A 400 × 200 image in a 40 point square scales to 80 × 40 and is centred, so the clip
        // cuts 20 points off on either side.
        const QRectF target(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(),
                            size.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_thumbnail);
        painter.restore();
        // Drawn after restore(), so the rounded clip does not shave the border.
        DSRoundedRectangle(DSRadiusRole::Md).strokeBorder(env.paint(DSControlPaint::Border), 1).draw(painter, rect, tokens);
        return;
    }
    const QColor tint = kindTint(m_row.kind, env);
    DSRoundedRectangle(DSRadiusRole::Md)
        .fill(withAlpha(tint, 0.23))
        .strokeBorder(withAlpha(tint, 0.3), 1)
        .draw(painter, rect, tokens);
    const double glyph = 15;
    design::DSSymbolCatalogue::paint(
        painter, QRectF(rect.center().x() - glyph / 2, rect.center().y() - glyph / 2, glyph, glyph),
        kindIcon(m_row.kind), tint);
}

void ClipboardRowView::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = DesignScope::environment(this);
    const auto &tokens = env.styleTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double opacity = m_entrance;
    // Multiplied, so the row of a missing file fades in to half strength rather than full.
    if (m_row.kind == ClipboardItemKind::FileURL && m_row.isFileUnavailable)
        opacity *= 0.5;
    painter.setOpacity(opacity);
    // Coming in: risen from below into place. Under the pointer: lifted
    // about the centre, into the room around the face.
    const QRectF face = faceRect();
    const double lift = hoverProgress();
    const double scale = fittedScale(lift, face.width(), width());
    const QPointF centre = face.center();
    // At an entrance of 0.25 the row is drawn 8 × 0.75 = 6 points low.
    painter.translate(0, ClipboardRowEntrance::riseOffset * (1 - m_entrance));
    // These three act on the drawing in reverse order: centre to origin, scale, back again, so the
    // face grows evenly around its middle.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);

    // The pinned look springs in and out; colours stop at either end while
    // the pin mark's tilt follows the overshoot.
    const double pin = pinAmount();
    const double pinned = std::clamp(pin, 0.0, 1.0);
    const QRectF bounds = face.adjusted(0.5, 0.5, -0.5, -0.5);
    // Hover is blended first and the pin over it, so at full pin the fill and border no longer
    // depend on the pointer.
    const QColor unpinnedFill =
        design::DSKit::blend(env.themeColor(ThemeToken::Surface), env.paint(DSControlPaint::Elevated), lift);
    const QColor fill = design::DSKit::blend(unpinnedFill, env.paint(DSControlPaint::Elevated), pinned);
    DSRoundedRectangle(DSRadiusRole::Md).fill(fill).draw(painter, bounds, tokens);
    if (pinned > 0) {
        painter.save();
        design::dsClip(painter, bounds, tokens, DSRadiusRole::Md);
        // The bar widens with the pin, 1.5 points at half way, and the clip rounds its outer
        // corners.
        painter.fillRect(QRectF(bounds.left(), bounds.top(), 3 * pinned, bounds.height()),
                         env.accentColor(DSAccentRole::Soft));
        painter.restore();
    }
    const QColor unpinnedBorder = design::DSKit::blend(env.paint(DSControlPaint::Border),
                                                       withAlpha(env.accentColor(DSAccentRole::Mark), 0.4), lift);
    const QColor border =
        design::DSKit::blend(unpinnedBorder, withAlpha(env.accentColor(DSAccentRole::Soft), 0.35), pinned);
    DSRoundedRectangle(DSRadiusRole::Md).strokeBorder(border, 1).draw(painter, bounds, tokens);

    const QRectF tile(face.left() + inset, face.top() + inset, tileSize, tileSize);
    paintTile(painter, tile, env);

    // Text column: badge and preview, then the source application.
    const double textLeft = tile.right() + 8;
    const double textRight = pinButtonRect().left() - 4;
    const double textWidth = std::max(0.0, textRight - textLeft);
    const design::DSStyledFont previewFont = design::DSKit::font(design::DSFont::bodyContent, env);
    const design::DSStyledFont captionFont = design::DSKit::font(design::DSFont::caption, env);
    const QFontMetricsF previewMetrics(previewFont.font);
    const QFontMetricsF captionMetrics(captionFont.font);
    const bool hasSource = m_row.sourceAppName && !m_row.sourceAppName->isEmpty();

    double badgeWidth = 0;
    const std::optional<QString> badge = kindBadge(m_row);
    const design::DSStyledFont badgeFont = design::DSKit::font(design::DSFont::text(9, design::DSWeight::semibold), env);
    if (badge)
        badgeWidth = QFontMetricsF(badgeFont.font).horizontalAdvance(*badge) + 2 * badgePaddingX;

    // wrapped() takes one width for both lines, so the badge's share comes off the second line
    // too, although that line starts at textLeft.
    const QStringList lines = wrapped(shownPreview(m_row), previewFont.font, textWidth - (badge ? badgeWidth + 4 : 0), 2);
    const double previewHeight = previewMetrics.lineSpacing() * std::max<qsizetype>(1, lines.size());
    // The text block is centred as a whole: two 18 point lines, a 2 point gap and a 14 point
    // caption make 52, so it starts 26 above the face's centre.
    const double blockHeight = previewHeight + (hasSource ? 2 + captionMetrics.height() : 0);
    double y = face.center().y() - blockHeight / 2;

    double x = textLeft;
    if (badge) {
        const QColor tint = kindTint(m_row.kind, env);
        // Centred on the first line only, whatever the number of lines.
        const QRectF badgeRect(x, y + (previewMetrics.height() - badgeHeight) / 2, badgeWidth, badgeHeight);
        DSRoundedRectangle(DSRadiusRole::Pill)
            .fill(withAlpha(tint, design::DSBadge::backgroundOpacity))
            .draw(painter, badgeRect, tokens);
        design::DSKit::drawText(painter, badgeRect, badgeFont, *badge, tint, Qt::AlignCenter);
        x += badgeWidth + 4;
    }
    painter.setFont(previewFont.font);
    painter.setPen(env.paint(DSControlPaint::Text));
    for (int i = 0; i < lines.size(); ++i) {
        // Only the first line makes room for the badge.
        const double left = i == 0 ? x : textLeft;
        painter.drawText(QRectF(left, y + i * previewMetrics.lineSpacing(), textRight - left,
                                previewMetrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter, lines.at(i));
    }
    y += previewHeight + 2;
    if (hasSource)
        design::DSKit::drawContentText(painter, QRectF(textLeft, y, textWidth, captionMetrics.height()), captionFont,
                                       *m_row.sourceAppName, env.paint(DSControlPaint::TextSecondary));

    // Pin button: tilted outline when unpinned, upright filled accent when pinned.
    const QRectF pinRect = pinButtonRect();
    const double glyph = 11;
    painter.save();
    painter.translate(pinRect.center());
    // Uses the unclamped amount: 0 tilts by -30°, 1 stands upright, and an overshoot to 1.1 leans
    // 3° the other way.
    painter.rotate(-30 * (1 - pin));
    design::DSSymbolCatalogue::paint(
        painter, QRectF(-glyph / 2, -glyph / 2, glyph, glyph),
        pin >= 0.5 ? QStringLiteral("pin.fill") : QStringLiteral("pin"),
        design::DSKit::blend(env.paint(DSControlPaint::TextMuted), env.accentColor(DSAccentRole::Soft), pinned));
    painter.restore();
    const QRectF menu = menuButtonRect();
    // This mark changes colour at once with m_hovering, not along with the hover animation.
    design::DSSymbolCatalogue::paint(painter,
                                     QRectF(menu.center().x() - glyph / 2, menu.center().y() - glyph / 2, glyph, glyph),
                                     QStringLiteral("ellipsis"),
                                     env.paint(m_hovering ? DSControlPaint::Text : DSControlPaint::TextMuted));
}

void ClipboardRowView::enterEvent(QEnterEvent *)
{
    m_hovering = true;
    design::DSKit::animateTo(m_hoverAnimation, 1);
    update();
}

void ClipboardRowView::leaveEvent(QEvent *)
{
    m_hovering = false;
    design::DSKit::animateTo(m_hoverAnimation, 0);
    update();
}

// A release outside the row, after dragging off it, cancels the click. The button areas are tested
// first since they lie inside the row: a click on them never reaches onClick, even with no handler
// set.
void ClipboardRowView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    const QPoint at = event->position().toPoint();
    if (pinButtonRect().contains(at)) {
        if (onPinToggle)
            onPinToggle();
    } else if (menuButtonRect().contains(at)) {
        openMenuFromButton();
    } else if (onClick) {
        onClick();
    }
}

void ClipboardRowView::contextMenuEvent(QContextMenuEvent *event)
{
    if (onMenu)
        onMenu(event->globalPos());
    // Accepted even without a handler, so the request does not travel on to the parent.
    event->accept();
}

} // namespace ferrick::clipboard

/*
 * Builds the now-playing page and its hand-painted controls. The controller's current track is the
 * source of what is shown: a change of track runs rebuild(), which fills the widgets, while a
 * one-second timer runs tick(), which moves just the clock. Both lead to refreshProgress(), which
 * works out the times and the bar from m_nowTick. User input travels the other way, from clicks,
 * menu entries and the bar's onSeek to the controller, whose next change of track redraws the
 * page. Animations are skipped when reduced motion is wanted.
 */
#include "FerrickApp/media/MediaTab.h"

#include "FerrickDesign/DSAccentRole.h"
#include "FerrickDesign/DSEmptyState.h"
#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSKeyboardReach.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSLabelLook.h"
#include "FerrickDesign/DSMotion.h"
#include "FerrickDesign/DSPageHeader.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSScrollEdgeFade.h"
#include "FerrickDesign/DSShadow.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickMedia/MediaController.h"
#include "FerrickMedia/MediaGlanceFormatter.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <array>

namespace ferrick::app {

namespace {

using design::DesignScope;
using media::MediaGlanceFormatter;

// Menu order of the playback speeds; fillOptionsMenu() shows 1.0 as "Normal".
constexpr std::array<double, 5> speeds{0.75, 1.0, 1.25, 1.5, 2.0};

// The artwork's and the play button's shadows are applied to the widgets by applyShadows(); the
// knob's is painted by the progress bar itself, since the knob is not a widget.
const design::DSShadowStyle artworkShadow = design::DSShadowStyle::withDarkOpacity(0.5, 16, 8);
const design::DSShadowStyle playShadow = design::DSShadowStyle::withDarkOpacity(0.35, 12, 3);
const design::DSShadowStyle knobShadow = design::DSShadowStyle::withDarkOpacity(0.35, 4, 0);

} // namespace


/// A one-line label in a kit font and theme colour, plain text in the style's
/// case, cut at the tail; figures of equal width where the font asks.
class MediaLineLabel final : public design::DSLabel
{
public:
    MediaLineLabel(design::DSFontSpec font, design::ThemeToken colour, Qt::Alignment alignment)
        : m_font(font)
        , m_colour(colour)
    {
        setTextFormat(Qt::PlainText);
        setAlignment(alignment);
        // Ignored across: a long title must not widen the page. The label takes the width the
        // layout gives it and cuts its text to fit.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        applyDesign();
    }
    void setLine(const QString &text)
    {
        // The full text is kept, so each resize cuts afresh from it and a wider label can show
        // more again.
        m_full = text;
        elide();
    }

protected:
    bool event(QEvent *event) override
    {
        if (design::DSKit::isEnvironmentChange(event) || event->type() == QEvent::Polish
            || event->type() == QEvent::ParentChange)
            applyDesign();
        if (event->type() == QEvent::Resize)
            elide();
        return design::DSLabel::event(event);
    }

private:
    void applyDesign()
    {
        design::applyLabelLook(this, m_font, m_colour, DesignScope::environment(this));
        // A new font changes the text's width, so the cut has to be worked out again after the
        // look.
        elide();
    }
    void elide()
    {
        design::setLabelText(this, m_full, Qt::ElideRight);
        // The tooltip carries the whole line just while some of it is cut off.
        setToolTip(design::isLabelTextCut(this) ? m_full : QString());
    }

    design::DSFontSpec m_font;
    design::ThemeToken m_colour;
    QString m_full;
};

/// The artwork, or a placeholder with a note, in a square of the given side.
class MediaArtworkView final : public QWidget
{
public:
    // Mouse events pass through to the parent, so a secondary click on the artwork reaches the
    // page and opens the options menu.
    MediaArtworkView() { setAttribute(Qt::WA_TransparentForMouseEvents); }

    void setArtwork(const std::optional<QByteArray> &data)
    {
        // rebuild() passes the same bytes again on each resize; comparing them first saves
        // decoding the picture anew.
        if (data == m_data)
            return;
        m_data = data;
        // Bytes that cannot be decoded give a null image, which is painted as the placeholder,
        // just like missing artwork.
        m_image = data ? QImage::fromData(*data) : QImage();
        update();
    }
    void setSide(int side)
    {
        setFixedSize(side, side);
        update();
    }
    bool showsImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const design::DesignEnvironment env = DesignScope::environment(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        const QPainterPath shape = design::dsClipPath(box, env.styleTokens(), design::DSRadiusRole::Lg);
        if (!m_image.isNull()) {
            painter.save();
            painter.setClipPath(shape);
            // Fills the square, keeping the aspect ratio; the overflow is cropped.
            const QSizeF scaled = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            // Centres the enlarged picture on the square: a 200×100 image in a 128-point box
            // becomes 256×128, and the clip path cuts 64 points from the left and from the right.
            const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                                scaled.width(), scaled.height());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, m_image);
            painter.restore();
        } else {
            QColor fill = env.accentColor(design::DSAccentRole::Mark);
            fill.setAlphaF(0.55);
            painter.fillPath(shape, fill);
            // The note grows with the square: 34 points at a side of 128, 25.5 at 96 and 17 at 64.
            const double glyph = width() * 34.0 / 128.0;
            const QRectF glyphBox(box.center().x() - glyph / 2, box.center().y() - glyph / 2, glyph, glyph);
            design::DSSymbolCatalogue::paint(painter, glyphBox, QStringLiteral("music.note"),
                                             env.accentColor(design::DSAccentRole::On));
        }
        // Drawn last, after restore() has lifted the clip, so the border lies on top of the
        // picture's edge and is not clipped itself.
        design::DSRoundedRectangle(design::DSRadiusRole::Lg)
            .strokeBorder(env.themeColor(design::DSColor::border), 1)
            .draw(painter, box, env.styleTokens());
    }

private:
    std::optional<QByteArray> m_data;
    QImage m_image;
};

/// The options button's face: the "more" symbol in the muted colour, with
/// neither hover growth nor press feedback (a borderless menu button).
class MediaMoreButton final : public QAbstractButton
{
public:
    MediaMoreButton()
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(22, 22);
        // Tab stops on it and Return or Space opens its menu, as on the
        // transport's other buttons.
        design::DSKeyboardReach::makeReachable(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const design::DesignEnvironment env = DesignScope::environment(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double glyph = 13;
        const QRectF box(rect());
        const QRectF glyphBox(box.center().x() - glyph / 2, box.center().y() - glyph / 2, glyph, glyph);
        design::DSSymbolCatalogue::paint(painter, glyphBox, QStringLiteral("ellipsis.circle"),
                                         env.themeColor(design::DSColor::textMuted));
        if (design::DSKit::showsFocusRing(this))
            design::DSKit::paintFocusRing(painter, design::dsClipPath(box, env.styleTokens(), design::DSRadiusRole::Sm),
                                          env);
    }

    void focusInEvent(QFocusEvent *event) override
    {
        // The kit gets the focus event, which carries the reason for the change, before the base
        // class handles it; paintEvent() later asks the kit whether to draw the ring.
        design::DSKit::noteFocusIn(this, event);
        QAbstractButton::focusInEvent(event);
    }
};

namespace {

/// Paints `symbol` of `size` points centred in `box`, scaled about the centre.
void paintSymbol(QPainter &painter, const QRectF &box, const QString &symbol, double size, double scale,
                 const QColor &colour)
{
    // Scaling changes the glyph's box and not the painter's transform, so the symbol stays centred
    // whatever the scale.
    const double glyph = size * scale;
    const QRectF glyphBox(box.center().x() - glyph / 2, box.center().y() - glyph / 2, glyph, glyph);
    design::DSSymbolCatalogue::paint(painter, glyphBox, symbol, colour);
}

/// A 0→1 animation that repaints `owner` on every frame, starting settled at `at`.
QVariantAnimation *motionFor(QWidget *owner, int durationMs, QEasingCurve::Type easing, double at)
{
    auto *animation = new QVariantAnimation(owner);
    animation->setDuration(durationMs);
    animation->setEasingCurve(easing);
    // Equal start and end values let currentValue() give a settled answer before the first
    // animation. The signal is connected after they are set, because the owner is still in its
    // constructor and should not be asked to repaint yet.
    animation->setStartValue(at);
    animation->setEndValue(at);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner, [owner] { owner->update(); });
    return animation;
}

} // namespace

// The button is 12 points larger than its symbol: a size of 18 gives 30 by 30, which leaves 6
// points on each side for the symbol to grow into under the pointer.
MediaSkipButton::MediaSkipButton(QString symbol, int size, std::function<bool()> reducesMotion)
    : design::DSPressableButton(
          [this](QPainter &painter, const QRectF &rect, const design::DesignEnvironment &env) {
              paintFace(painter, rect, env);
          },
          QSize(size + 12, size + 12))
    , m_symbol(std::move(symbol))
    , m_size(size)
    , m_hover(motionFor(this, hoverMs, QEasingCurve::OutCubic, 0.0))
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(size + 12, size + 12);
    setReducesMotion(std::move(reducesMotion));
}

double MediaSkipButton::hoverProgress() const
{
    return m_hover->currentValue().toDouble();
}

void MediaSkipButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    followHover();
    DSPressableButton::enterEvent(event);
}

void MediaSkipButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    followHover();
    DSPressableButton::leaveEvent(event);
}

void MediaSkipButton::changeEvent(QEvent *event)
{
    // A button that turns disabled under the pointer loses its hover look.
    if (event->type() == QEvent::EnabledChange)
        followHover();
    DSPressableButton::changeEvent(event);
}

void MediaSkipButton::followHover()
{
    // m_hovering records where the pointer is, whether or not the button is enabled. A button
    // disabled under the pointer therefore loses the look, and gets it back when it is enabled
    // with the pointer still there.
    const double target = m_hovering && isEnabled() ? 1.0 : 0.0;
    // Compares with the value the animation is heading for, not the one it has reached, so a
    // running animation towards the same target is not started again.
    if (m_hover->endValue().toDouble() == target)
        return;
    design::DSMotion::animateTo(*m_hover, target, reducesMotion(), this);
    update();
}

void MediaSkipButton::paintFace(QPainter &painter, const QRectF &rect, const design::DesignEnvironment &env) const
{
    const double hover = hoverProgress();
    // Multiplied into the painter's opacity, so any dimming the caller has set stays in effect.
    if (!isEnabled())
        painter.setOpacity(painter.opacity() * disabledOpacity);
    const QColor colour = design::DSKit::blend(env.themeColor(design::DSColor::textSecondary),
                                               env.themeColor(design::DSColor::text), hover);
    // The hover value drives colour and size together: at 0 the symbol has its plain size, at 1 it
    // is hoverScale times as large.
    paintSymbol(painter, rect, m_symbol, m_size, 1 + (hoverScale - 1) * hover, colour);
}

MediaPlayButton::ReplaceLook MediaPlayButton::replaceLook(double progress)
{
    // The old symbol shrinks and fades over the first half; the new one grows
    // in from the middle over the last two thirds, so both overlap briefly.
    const double out = std::clamp(progress / 0.5, 0.0, 1.0);
    const double in = design::DSMotion::easeOut(std::clamp((progress - 1.0 / 3) * 1.5, 0.0, 1.0));
    const double outEased = out * out;
    // At progress 0.4, for example, `out` is 0.8 and outEased 0.64: the old symbol has scale 0.616
    // and opacity 0.36, while the new one has 0.1 as its input to the easing. From 0.5 on the old
    // symbol is invisible.
    return {1 - 0.6 * outEased, 1 - outEased, 0.4 + 0.6 * in, in};
}

// The replace animation starts settled at 1 with no outgoing symbol, so the first paint shows the
// given symbol alone.
MediaPlayButton::MediaPlayButton(QString symbol, std::function<bool()> reducesMotion)
    : design::DSPressableButton(
          [this](QPainter &painter, const QRectF &rect, const design::DesignEnvironment &env) {
              paintFace(painter, rect, env);
          },
          QSize(side, side))
    , m_symbol(std::move(symbol))
    , m_replace(motionFor(this, replaceMs, QEasingCurve::Linear, 1.0))
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(side, side);
    // The ring follows the circle (a rounded square in the styles without capsules).
    setFocusRingRole(design::DSRadiusRole::Pill);
    setReducesMotion(std::move(reducesMotion));
}

void MediaPlayButton::setSymbol(const QString &symbol, bool animated)
{
    // rebuild() calls this on each resize too; without the check an unchanged symbol would run the
    // effect against itself.
    if (symbol == m_symbol)
        return;
    // The old symbol has to be saved before it is overwritten. A change in the middle of a running
    // effect makes the half-shown symbol the outgoing one.
    m_outgoing = m_symbol;
    m_symbol = symbol;
    // Jumps back to 0 first, so the effect runs its full length even if the last one had not
    // finished. The second call then animates to 1, or jumps there when no animation is wanted.
    design::DSMotion::animateTo(*m_replace, 0.0, true);
    design::DSMotion::animateTo(*m_replace, 1.0, !animated || reducesMotion(), this);
    update();
}

double MediaPlayButton::replaceProgress() const
{
    return m_replace->currentValue().toDouble();
}

void MediaPlayButton::paintFace(QPainter &painter, const QRectF &rect, const design::DesignEnvironment &env) const
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(env.accentColor(design::DSAccentRole::Fill));
    const QPointF centre = rect.center();
    // With the keyboard on it the disc stands back from the ring drawn along
    // its edge, so the ring shows whatever colour the accent and the ring share.
    const double disc = design::DSKit::showsFocusRing(this) ? side - 2 * focusGap : side;
    painter.drawEllipse(QRectF(centre.x() - disc / 2.0, centre.y() - disc / 2.0, disc, disc));
    const QColor colour = env.accentColor(design::DSAccentRole::On);
    const double progress = replaceProgress();
    // Once settled, or with no symbol to replace, a single symbol at full size is enough.
    if (progress >= 1 || m_outgoing.isEmpty()) {
        paintSymbol(painter, rect, m_symbol, symbolSize, 1, colour);
        return;
    }
    const ReplaceLook look = replaceLook(progress);
    // Both fades are multiplied into the opacity the painter came with, which is put back at the
    // end so the caller's state is unchanged.
    const double opacity = painter.opacity();
    painter.setOpacity(opacity * look.outgoingOpacity);
    paintSymbol(painter, rect, m_outgoing, symbolSize, look.outgoingScale, colour);
    painter.setOpacity(opacity * look.incomingOpacity);
    paintSymbol(painter, rect, m_symbol, symbolSize, look.incomingScale, colour);
    painter.setOpacity(opacity);
}

MediaProgressBar::MediaProgressBar(QWidget *parent)
    : QWidget(parent)
{
    // The knob is 9 points high. The room above and below is part of the widget because its shadow
    // could not be painted outside the widget's own area.
    setFixedHeight(9 + 2 * shadowRoom);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    m_motion = new QVariantAnimation(this);
    m_motion->setDuration(motionMs);
    m_motion->setEasingCurve(QEasingCurve::Linear);
    m_motion->setStartValue(0.0);
    m_motion->setEndValue(0.0);
    connect(m_motion, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void MediaProgressBar::setFraction(double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Both values must agree before the call is skipped: the stored position and the place the
    // animation is heading for.
    if (fraction == m_fraction && m_motion->endValue().toDouble() == fraction)
        return;
    m_fraction = fraction;
    // During a drag the bar follows the pointer; the clock's position waits
    // underneath and is reached at once when the drag ends.
    const bool reduce = m_dragFraction.has_value() || (reducesMotion && reducesMotion());
    design::DSMotion::animateTo(*m_motion, m_fraction, reduce, this);
    update();
}

double MediaProgressBar::shownFraction() const
{
    // While a drag is under way its position wins. Otherwise this is the animation's present
    // value, which can still trail behind m_fraction.
    return m_dragFraction.value_or(m_motion->currentValue().toDouble());
}

// Turns an x position into seconds, held within the track. With a width of 200 and a duration of
// 180 s, x = 50 gives 45 s, x = -10 gives 0 and x = 250 gives 180 s. A bar without width gives 0,
// which avoids dividing by it.
double MediaProgressBar::target(double x) const
{
    const double w = width();
    if (w <= 0)
        return 0;
    const double f = x / w;
    if (f <= 0)
        return 0;
    return f > 1 ? m_duration : m_duration * f;
}

void MediaProgressBar::mousePressEvent(QMouseEvent *event)
{
    // The bar's own 9 points take the pointer, not the shadow's room around it.
    if (event->button() != Qt::LeftButton || std::abs(event->position().y() - height() / 2.0) > 4.5)
        return;
    m_pressed = true;
    // The press counts as the first step of a drag, so the knob jumps to the pointer before the
    // mouse moves.
    mouseMoveEvent(event);
}

void MediaProgressBar::mouseMoveEvent(QMouseEvent *event)
{
    // Written as a negated comparison so that a NaN duration is turned away along with zero and
    // negative ones; the division below needs a positive value.
    if (!m_pressed || !(m_duration > 0))
        return;
    // Going through target() and back holds the fraction between 0 and 1 by the same rule that the
    // seek on release uses.
    m_dragFraction = target(event->position().x()) / m_duration;
    update();
    if (onDragChanged)
        onDragChanged();
}

void MediaProgressBar::mouseReleaseEvent(QMouseEvent *event)
{
    // A release whose press was not accepted, for instance one in the shadow's room, must not
    // seek.
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    const double seconds = target(event->position().x());
    // With no known duration there is nothing to seek to, but the drag is still cleaned up below.
    const bool seeks = m_duration > 0;
    // Cleared on every release, so a stale drag never holds the bar.
    m_dragFraction.reset();
    // After a drag the bar stands where the clock says, without a slide back.
    design::DSMotion::animateTo(*m_motion, m_fraction, true);
    if (seeks && onSeek)
        onSeek(seconds);
    // Comes after the drag is cleared and the seek is sent: the listener, refreshProgress(), reads
    // dragFraction() and would otherwise leave the drag's time in the label.
    if (onDragChanged)
        onDragChanged();
    update();
}

void MediaProgressBar::paintEvent(QPaintEvent *)
{
    const design::DesignEnvironment env = DesignScope::environment(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double w = width();
    const double fraction = shownFraction();
    // Centres the 4-point line in the widget's height, on the same axis as the knob.
    const double y = (height() - 4) / 2.0;
    painter.setBrush(env.themeColor(design::DSColor::border));
    painter.drawRoundedRect(QRectF(0, y, w, 4), 2, 2);
    painter.setBrush(env.accentColor(design::DSAccentRole::Mark));
    painter.drawRoundedRect(QRectF(0, y, std::max(fraction * w, 0.0), 4), 2, 2);
    // Centres the knob on the end of the filled part but keeps it inside the bar. At a width of
    // 200, fraction 0 gives 0, 0.5 gives 95.5 and 1 gives 191 instead of 195.5. The inner max
    // keeps the upper bound from falling below 0 on a bar narrower than the knob, which std::clamp
    // does not allow.
    const double knob = std::clamp(fraction * w - 4.5, 0.0, std::max(w - 9, 0.0));
    const QRectF knobBox(knob, (height() - 9) / 2.0, 9, 9);
    if (const auto shadow = design::DSShadow::resolved(knobShadow, env)) {
        // A soft disc under the knob: full shadow colour at the knob's edge,
        // fading out over the shadow's radius.
        const QPointF centre = knobBox.center() + QPointF(0, shadow->y);
        const double outer = 4.5 + shadow->radius;
        QRadialGradient gradient(centre, outer);
        const QColor colour = shadow->color();
        // The same colour with no alpha, so the gradient fades in opacity alone and does not drift
        // towards another colour.
        QColor clear = colour;
        clear.setAlpha(0);
        gradient.setColorAt(0, colour);
        // Gradient stops run from 0 to 1, so the knob's edge is given as a share of the outer
        // radius: a shadow radius of 4 makes outer 8.5 and the stop about 0.53.
        gradient.setColorAt(4.5 / outer, colour);
        gradient.setColorAt(1, clear);
        painter.setBrush(gradient);
        painter.drawEllipse(centre, outer, outer);
    }
    painter.setBrush(env.themeColor(design::DSColor::text));
    painter.drawEllipse(knobBox);
}

MediaTab::MediaTab(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("mediaTab"));
    // Set before the first rebuild(), which works out the elapsed time from it. Without a clock
    // the count starts at 0 and the timer adds a second at a time.
    m_nowTick = m_inputs.now ? m_inputs.now() : 0;
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 8);
    page->setSpacing(0);
    page->addWidget(new design::DSPageHeader(QStringLiteral("Media")));

    // The rest of the page scrolls when the content is taller than it; short
    // content sits in its middle.
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("mediaScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page's controls are the Tab stops (each scrolled into view as it
    // takes the keyboard); the scroll area itself is none, so "Nothing
    // playing" leaves no stop without a name.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false);
    new design::DSScrollEdgeFadeModifier(m_scroll, false);
    page->addWidget(m_scroll, 1);

    m_empty = new design::DSEmptyState(QStringLiteral("music.note"), QStringLiteral("Nothing playing"));
    contentLayout->addWidget(m_empty, 1);

    // Shares the content area with the empty state; rebuild() shows one of the two and hides the
    // other.
    m_playing = new QWidget;
    auto *column = new QVBoxLayout(m_playing);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(8);
    column->addStretch(1);
    m_artwork = new MediaArtworkView;
    column->addWidget(m_artwork, 0, Qt::AlignHCenter);

    // Title and artist line are read out as one element, named by both lines.
    m_titleBlock = new QWidget;
    m_titleBlock->setObjectName(QStringLiteral("mediaTitleBlock"));
    design::DSKit::setAccessibleValue(m_titleBlock, QAccessible::StaticText, QString());
    auto *titleBlock = new QVBoxLayout(m_titleBlock);
    titleBlock->setContentsMargins(0, 0, 0, 0);
    titleBlock->setSpacing(3);
    m_title = new MediaLineLabel(design::DSFont::headline, design::DSColor::text, Qt::AlignHCenter);
    m_title->setObjectName(QStringLiteral("mediaTitle"));
    m_subtitle = new MediaLineLabel(design::DSFont::text(13, 400), design::DSColor::textSecondary, Qt::AlignHCenter);
    m_subtitle->setObjectName(QStringLiteral("mediaSubtitle"));
    titleBlock->addWidget(m_title);
    titleBlock->addWidget(m_subtitle);
    // Hidden from assistive technology one by one, because rebuild() puts both lines into the
    // block's own name.
    design::DSKit::setAccessibilityHidden(m_title, true);
    design::DSKit::setAccessibilityHidden(m_subtitle, true);
    column->addWidget(m_titleBlock);

    auto *progress = new QVBoxLayout;
    // The bar's widget carries 4 points of room for the knob's shadow below
    // the bar: that is the block's spacing.
    progress->setSpacing(4 - MediaProgressBar::shadowRoom);
    m_bar = new MediaProgressBar;
    m_bar->setObjectName(QStringLiteral("mediaProgress"));
    progress->addWidget(m_bar);
    auto *times = new QHBoxLayout;
    // Figures of equal width keep the times from shifting sideways as they count.
    const design::DSFontSpec digits = design::DSFont::text(10, 400).monospacedDigit();
    m_elapsed = new MediaLineLabel(digits, design::DSColor::textMuted, Qt::AlignLeft);
    m_total = new MediaLineLabel(digits, design::DSColor::textMuted, Qt::AlignRight);
    m_elapsed->setObjectName(QStringLiteral("mediaElapsed"));
    // The bar's spoken progress says both times: the labels are not heard again.
    design::DSKit::setAccessibilityHidden(m_elapsed, true);
    design::DSKit::setAccessibilityHidden(m_total, true);
    times->addWidget(m_elapsed, 1);
    times->addWidget(m_total, 1);
    progress->addLayout(times);
    column->addLayout(progress);

    auto *transport = new QHBoxLayout;
    transport->setSpacing(16);
    transport->setContentsMargins(0, 4, 0, 0);
    m_previous = new MediaSkipButton(QStringLiteral("backward.fill"), 18, m_inputs.reducesMotion);
    m_playPause = new MediaPlayButton(QStringLiteral("play.fill"), m_inputs.reducesMotion);
    m_next = new MediaSkipButton(QStringLiteral("forward.fill"), 18, m_inputs.reducesMotion);
    auto *more = new MediaMoreButton;
    m_more = more;
    m_previous->setAccessibleName(QStringLiteral("Previous"));
    m_next->setAccessibleName(QStringLiteral("Next"));
    more->setAccessibleName(QStringLiteral("More playback options"));
    more->setToolTip(QStringLiteral("Playback speed, output device, open the source"));
    transport->addStretch(1);
    // The casts give the braced list a single element type. Its order is the order of the buttons
    // in the row.
    for (QWidget *button : {static_cast<QWidget *>(m_previous), static_cast<QWidget *>(m_playPause),
                            static_cast<QWidget *>(m_next), m_more})
        transport->addWidget(button, 0, Qt::AlignVCenter);
    transport->addStretch(1);
    column->addLayout(transport);
    column->addStretch(1);
    contentLayout->addWidget(m_playing, 1);
    m_bar->reducesMotion = m_inputs.reducesMotion;

    // Copied into the closures below and used without a null check, so the inputs must name a
    // controller that outlives the tab.
    media::MediaController *controller = m_inputs.controller;
    connect(m_playPause, &QAbstractButton::clicked, this, [controller] { controller->togglePlayPause(); });
    connect(m_previous, &QAbstractButton::clicked, this, [controller] { controller->previous(); });
    connect(m_next, &QAbstractButton::clicked, this, [controller] { controller->next(); });
    connect(more, &QAbstractButton::clicked, this, [this, more] {
        // Built anew for each opening, so it shows the track and the outputs of that moment.
        // exec() blocks until the menu closes, so the chosen action runs while the menu on the
        // stack still exists.
        QMenu menu(this);
        fillOptionsMenu(menu);
        menu.exec(more->mapToGlobal(QPoint(0, more->height())));
    });
    m_bar->onSeek = [this, controller](double seconds) {
        // Asks the clock again, since m_nowTick can be up to a second old by the time of the seek.
        controller->seek(seconds, m_inputs.now ? m_inputs.now() : m_nowTick);
    };
    // Keeps the elapsed label in step with the pointer during a drag and returns it to the clock's
    // time afterwards.
    m_bar->onDragChanged = [this] { refreshProgress(); };

    // The same options menu on a secondary click anywhere on the transport row.
    m_playing->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_playing, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        fillOptionsMenu(menu);
        menu.exec(m_playing->mapToGlobal(at));
    });

    // Observed after the widgets are built, because rebuild() uses nearly all of them.
    m_currentWatch = controller->current.observe([this](const auto &) { rebuild(); });
    m_ticker = new QTimer(this);
    m_ticker->setInterval(1000);
    // Without a clock each timeout counts as one second.
    connect(m_ticker, &QTimer::timeout, this, [this] { tick(m_inputs.now ? m_inputs.now() : m_nowTick + 1); });
    m_ticker->start();
    applyShadows();
    // Fills the page with a track that was already playing and chooses between the empty state and
    // the transport.
    rebuild();
}

MediaTab::~MediaTab() = default;

bool MediaTab::event(QEvent *event)
{
    if (design::DSKit::isEnvironmentChange(event))
        applyShadows();
    return QWidget::event(event);
}

// Depends on the design environment, so event() runs it again when that changes.
void MediaTab::applyShadows()
{
    design::DSShadow::apply(m_artwork, artworkShadow);
    design::DSShadow::apply(m_playPause, playShadow);
}

void MediaTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rebuild(); // the artwork follows the page's height
}

// The clock runs while the tab is on screen; a hidden tab shows nothing that moves.
void MediaTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The constructor has already started the timer, so the first showing usually finds it
    // running. After a hide it is restarted, and the tick at once brings the times up to date
    // instead of leaving the old ones for another second.
    if (!m_ticker->isActive()) {
        m_ticker->start();
        tick(m_inputs.now ? m_inputs.now() : m_nowTick);
    }
}

void MediaTab::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_ticker->stop();
}

void MediaTab::tick(double now)
{
    // Stored first, because refreshProgress() works from m_nowTick and not from an argument.
    m_nowTick = now;
    // The wait for a seek to take effect is checked from here with the tick's time, so this tab
    // makes no such checks while it is hidden.
    m_inputs.controller->checkSeekConfirmation(now);
    refreshProgress();
}

// Runs on a change of track and on each resize, so its steps have to bear being repeated with the
// same track.
void MediaTab::rebuild()
{
    const std::optional<media::TrackInfo> &track = m_inputs.controller->current();
    // A transport that comes into view shows its symbol as it is; only a
    // change on screen runs the replace effect.
    const bool wasPlaying = m_playing->isVisible();
    // wasPlaying has to be read before these two lines change it. isVisible() is also false while
    // the tab itself is hidden, so a change made then swaps the symbol without the effect.
    m_empty->setVisible(!track);
    m_playing->setVisible(track.has_value());
    if (!track)
        return;
    // The region under the header, measured once the page is laid out.
    const int h = m_scroll->height() > 1 ? m_scroll->height() : height() - 28 - 8;
    // Picks one of three sizes by the room there is: a height of 300 gives 128, 250 gives 96 and
    // 200 gives 64.
    m_artwork->setSide(h >= 272 ? 128 : h >= 240 ? 96 : 64);
    m_artwork->setArtwork(track->artworkData);
    m_title->setLine(track->title);
    // Empty parts are left out, so a track with an artist but no album shows the artist alone,
    // without a stray separator.
    QStringList parts;
    for (const QString &part : {track->artist, track->album})
        if (!part.isEmpty())
            parts.append(part);
    const QString subtitle = parts.join(QStringLiteral(" · "));
    m_subtitle->setLine(subtitle);
    // Spoken in full, whatever the lines cut off on screen.
    m_titleBlock->setAccessibleName(track->title.isEmpty() || subtitle.isEmpty() ? track->title + subtitle
                                                                               : track->title + QStringLiteral(", ") + subtitle);
    // The symbol and the name say what a click will do, not what is happening: a playing track
    // shows "Pause".
    m_playPause->setSymbol(track->isPlaying ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), wasPlaying);
    m_playPause->setAccessibleName(track->isPlaying ? QStringLiteral("Pause") : QStringLiteral("Play"));
    // Both skip buttons follow the controller's answer for this track. Their tooltips are made
    // from the accessible names, which the constructor sets before the first rebuild().
    const bool skips = m_inputs.controller->currentTrackSupportsSkip();
    for (MediaSkipButton *button : {m_previous, m_next}) {
        button->setEnabled(skips);
        button->setToolTip(skips ? button->accessibleName()
                                 : button->accessibleName() + QStringLiteral(" — not supported for a browser tab"));
    }
    refreshProgress();
}

void MediaTab::refreshProgress()
{
    const std::optional<media::TrackInfo> &track = m_inputs.controller->current();
    if (!track)
        return;
    const double elapsed = track->currentElapsedTime(m_nowTick);
    m_bar->setDuration(track->duration);
    m_bar->setFraction(track->progressFraction(m_nowTick));
    // During a drag the label shows the time under the pointer: 0.25 of a 240 s track is 60 s. The
    // bar's accessible name below keeps to the playing position.
    const std::optional<double> drag = m_bar->dragFraction();
    m_elapsed->setLine(MediaGlanceFormatter::timecode(drag ? *drag * track->duration : elapsed));
    m_total->setLine(MediaGlanceFormatter::timecode(track->duration));
    m_bar->setAccessibleName(QStringLiteral("Progress: %1 of %2")
                                 .arg(MediaGlanceFormatter::timecode(elapsed), MediaGlanceFormatter::timecode(track->duration)));
}

// Gives a snapshot of the page as JSON. When the transport is not on screen, because nothing plays
// or the tab is hidden, just the first two keys are present.
QJsonObject MediaTab::describe() const
{
    QJsonObject tab{{QStringLiteral("visible"), isVisible()}, {QStringLiteral("empty"), m_empty->isVisible()}};
    if (!m_playing->isVisible())
        return tab;
    tab.insert(QStringLiteral("title"), m_title->text());
    tab.insert(QStringLiteral("subtitle"), m_subtitle->text());
    tab.insert(QStringLiteral("elapsed"), m_elapsed->text());
    tab.insert(QStringLiteral("total"), m_total->text());
    // Renders the widget itself, so the pixel comes from what is painted, the placeholder
    // included, and not from the source picture.
    const QImage artwork = m_artwork->grab().toImage();
    tab.insert(QStringLiteral("artworkImage"), m_artwork->showsImage());
    tab.insert(QStringLiteral("artworkPixel"),
               artwork.isNull() ? QString() : artwork.pixelColor(artwork.rect().center()).name());
    // Positions are in global screen coordinates, whatever the widget's parent.
    auto place = [](const QWidget *widget) {
        const QRect r(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        return QJsonObject{{QStringLiteral("x"), r.x()}, {QStringLiteral("y"), r.y()},
                           {QStringLiteral("width"), r.width()}, {QStringLiteral("height"), r.height()},
                           {QStringLiteral("enabled"), widget->isEnabled()},
                           {QStringLiteral("name"), widget->accessibleName()}};
    };
    tab.insert(QStringLiteral("previous"), place(m_previous));
    tab.insert(QStringLiteral("playPause"), place(m_playPause));
    tab.insert(QStringLiteral("next"), place(m_next));
    tab.insert(QStringLiteral("more"), place(m_more));
    tab.insert(QStringLiteral("bar"), place(m_bar));
    return tab;
}

// Fills the menu for both the options button and the secondary click. With no track it adds
// nothing.
void MediaTab::fillOptionsMenu(QMenu &menu)
{
    const std::optional<media::TrackInfo> &track = m_inputs.controller->current();
    if (!track)
        return;
    // Player texts are plain: "&" would otherwise mark a mnemonic.
    auto plain = [](QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); };
    const QString source = m_inputs.sourceName ? m_inputs.sourceName(track->bundleIdentifier) : track->bundleIdentifier;
    menu.addSection(plain(source));
    QAction *open = menu.addAction(QStringLiteral("Open ") + plain(source));
    connect(open, &QAction::triggered, this, [this] {
        if (m_inputs.raiseSource)
            m_inputs.raiseSource();
    });
    QMenu *speed = menu.addMenu(QStringLiteral("Playback speed"));
    for (const double rate : speeds) {
        // Three significant digits in the user's locale: 0.75 gives "0.75×" or "0,75×", and 2.0
        // gives "2×".
        const QString label = rate == 1.0 ? QStringLiteral("Normal") : QLocale().toString(rate, 'g', 3) + QStringLiteral("×");
        QAction *entry = speed->addAction(label);
        connect(entry, &QAction::triggered, this, [this, rate] { m_inputs.controller->setSpeed(rate); });
    }
    // "Play through" (the output devices) comes with the audio mixer.
    if (m_inputs.addPlayThrough)
        m_inputs.addPlayThrough(menu);
}

} // namespace ferrick::app

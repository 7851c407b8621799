/*
 * Draws the preview card, with its count header and a scrollable row of thumbnails and titles, and
 * turns clicks and screen-reader presses into raise calls. The window list and thumbnail states
 * are read from the controller at painting time; `refresh()` must follow a change in them to bring
 * scroll, press state, cell buttons and spinner back in line. Painting, hit testing and the
 * accessible buttons all take positions from `cellRect()`, so a cell is drawn, clicked and
 * announced in the same place. The press and spinner animations only supply progress values and
 * request repaints.
 */
#include "FerrickApp/switcher/DockPreviewView.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSFontFactory.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DesignEnvironment.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickDock/DockPreviewController.h"
#include "FerrickDock/DockPreviewPolicy.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

namespace ferrick::app {

namespace {

constexpr int padding = dock::DockPanelGeometry::cardPadding;
constexpr int headerTop = 10;
constexpr int headerHeight = 14;
// 10 + 14 + 8 puts the row 32 points below the top of the card.
constexpr int rowTop = headerTop + headerHeight + 8;
constexpr int cellPadding = dock::DockPanelGeometry::cellPadding;
constexpr int cellGap = dock::DockPanelGeometry::cellGap;
constexpr int titleHeight = 12;
constexpr int cellWidth = dock::DockPanelGeometry::cellWidth;
// The shared geometry supplies the cell width, while the picture is drawn at the view's own
// thumbnail width. The build stops if the two no longer fit together.
static_assert(cellWidth == DockPreviewView::thumbnailWidth + 2 * cellPadding);

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

/// A cell as a screen reader meets it: a button named after its window that
/// raises the window when pressed. It draws nothing and lets the pointer
/// through; the card paints the cells and takes the clicks.
class DockPreviewView::CellButton final : public QWidget
{
public:
    CellButton(DockPreviewView &view, int index)
        : QWidget(&view)
        , m_view(view)
        , m_index(index)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleDescription(QStringLiteral("Brings this window to the front"));
    }

    void press() { m_view.raiseAt(m_index); }

private:
    DockPreviewView &m_view;
    // A position in the controller's list, not a window id: after the list changes, the same
    // button stands for whichever window now holds that place.
    int m_index;
};

namespace {

/// The cell's accessible side: a button whose press raises at once.
class CellAccessible final : public QAccessibleWidget
{
public:
    CellAccessible(QWidget *cell, std::function<void()> press)
        : QAccessibleWidget(cell, QAccessible::Button)
        , m_press(std::move(press))
    {
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction())
            m_press();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    std::function<void()> m_press;
};

} // namespace

QAccessibleInterface *DockPreviewView::cellAccessibility(const QString &, QObject *object)
{
    // Qt may ask an installed factory about any object; null for anything but a cell leaves the
    // answer to other factories.
    auto *cell = dynamic_cast<CellButton *>(object);
    if (!cell)
        return nullptr;
    // Qt's accessibility cache takes ownership of the returned interface.
    return new CellAccessible(cell, [cell] { cell->press(); });
}

DockPreviewView::DockPreviewView(const dock::DockPreviewController &controller,
                                 std::function<void(const dock::DockWindow &)> raise,
                                 std::function<QImage(const dock::DockWindow &)> appIcon, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_raise(std::move(raise))
    , m_appIcon(std::move(appIcon))
    , m_pressAnimation(design::DSKit::progressAnimation(this, pressMilliseconds, QEasingCurve::OutQuad, [this] {
        // `m_pressed` is the cell held down now, `m_pressedLook` the one still drawn as pressed.
        // The look is dropped only once progress is back at 0, so a released cell eases out.
        // Progress is also 0 as a press begins, hence the test that nothing is held.
        if (design::DSKit::progress(m_pressAnimation) == 0 && !m_pressed)
            m_pressedLook.reset();
        update();
    }))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(false);
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(spinMilliseconds);
    // Loops without end; `refresh()` and `hideEvent()` decide when it stops.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // Accessibility factories are global to the process, so the static installs this one once,
    // when the first view is built.
    static const bool installed = [] {
        QAccessible::installFactory(&DockPreviewView::cellAccessibility);
        return true;
    }();
    (void)installed;
}

DockPreviewView::~DockPreviewView() = default;

double DockPreviewView::pressProgress() const
{
    return design::DSKit::progress(m_pressAnimation);
}

void DockPreviewView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The panel refreshes the view before ordering its window front, when `isVisible()` can still
    // be false and the spinner does not start. This second pass starts it if a thumbnail is
    // loading.
    refresh();
}

void DockPreviewView::hideEvent(QHideEvent *event)
{
    // Nothing turns while nothing shows.
    m_spin->stop();
    QWidget::hideEvent(event);
}

double DockPreviewView::spinAngle() const
{
    return m_spin->state() == QAbstractAnimation::Running ? m_spin->currentValue().toDouble() : 0.0;
}

// In the view's own coordinates; the panel shifts it by the shadow margin to cut the window. It
// uses the same radius and tokens as `paintEvent()`, so the cut and the drawn card agree.
QPainterPath DockPreviewView::cardOutline() const
{
    const design::StyleTokens &tokens = design::DesignScope::environment(this).styleTokens();
    return design::DSRoundedRectangle::scaled(cardRadius).shape(tokens).path(QRectF(rect()));
}

int DockPreviewView::rowWidth() const
{
    return dock::DockPanelGeometry::rowWidth(int(m_controller.previews().size()));
}

void DockPreviewView::refresh()
{
    const int visible = width() - 2 * padding;
    // A row of 900 with 600 visible scrolls from 0 to 300. When the row fits, the inner maximum
    // keeps the upper limit at 0, as `std::clamp` must not get an upper limit below the lower one.
    m_scroll = std::clamp(m_scroll, 0, std::max(0, rowWidth() - visible));
    // The list can shrink while the button is held; an index past its end is forgotten so the
    // release raises nothing.
    if (m_pressed && *m_pressed >= int(m_controller.previews().size()))
        m_pressed.reset();
    if (m_pressedLook && *m_pressedLook >= int(m_controller.previews().size())) {
        m_pressedLook.reset();
        // Jumps rather than animates, because the cell that would ease out is gone.
        design::DSKit::jumpTo(m_pressAnimation, 0);
    }
    // Comes after the clamp above, as the button positions depend on `m_scroll`.
    syncCells();
    // The spinner turns only while a thumbnail is still loading.
    const std::vector<dock::DockWindow> &windows = m_controller.previews();
    const bool loading = std::any_of(windows.begin(), windows.end(), [this](const dock::DockWindow &window) {
        return m_controller.thumbnailState(window.windowID).kind == dock::DockThumbnailState::Kind::loading;
    });
    if (loading && isVisible() && m_spin->state() != QAbstractAnimation::Running)
        m_spin->start();
    else if (!loading)
        m_spin->stop();
    update();
}

void DockPreviewView::syncCells()
{
    const std::vector<dock::DockWindow> &windows = m_controller.previews();
    // Buttons are removed and added only at the end, so the button at place i keeps index i and
    // existing ones are reused.
    while (m_cells.size() > windows.size()) {
        delete m_cells.back();
        m_cells.pop_back();
    }
    while (m_cells.size() < windows.size()) {
        auto *cell = new CellButton(*this, int(m_cells.size()));
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        cell->show();
        m_cells.push_back(cell);
    }
    const QString appName = m_controller.hovered() ? m_controller.hovered()->appName : QString();
    setAccessibleName(dock::DockWindowFormatter::countLabel(int(windows.size())));
    for (std::size_t i = 0; i < windows.size(); ++i) {
        m_cells[i]->setGeometry(cellRect(int(i)));
        const QString name = QStringLiteral("Raise ") + dock::DockWindowFormatter::title(windows[i], appName);
        // This also runs on wheel events, where names stay the same; skipping equal ones avoids
        // needless name changes for screen readers.
        if (m_cells[i]->accessibleName() != name)
            m_cells[i]->setAccessibleName(name);
    }
}

void DockPreviewView::raiseAt(int index)
{
    // Mouse clicks and accessible presses both end here. The index is checked against the current
    // list, which may be shorter than when the cell was made or last synced.
    if (index >= 0 && index < int(m_controller.previews().size()) && m_raise)
        m_raise(m_controller.previews()[std::size_t(index)]);
}

QRect DockPreviewView::cellRect(int index) const
{
    // With a scroll of 30, cell 2 starts at padding + 2 * (cellWidth + cellGap) - 30. The 4 in the
    // height is the gap between thumbnail and title, which `paintEvent()` repeats.
    return QRect(padding + index * (cellWidth + cellGap) - m_scroll, rowTop, cellWidth,
                 cellPadding * 2 + thumbnailHeight + 4 + titleHeight);
}

std::optional<int> DockPreviewView::cellAt(const QPoint &point) const
{
    // The same area that `paintEvent()` clips to. A cell scrolled partly under the side padding is
    // cut off there, and its hidden part must not take clicks.
    const QRect row(padding, rowTop, width() - 2 * padding, height() - rowTop);
    if (!row.contains(point))
        return std::nullopt;
    for (int i = 0; i < int(m_controller.previews().size()); ++i)
        if (cellRect(i).contains(point))
            return i;
    return std::nullopt;
}

void DockPreviewView::paintEvent(QPaintEvent *)
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    // The card fills the panel: a nearly opaque surface in the style's shape
    // with a hairline border inside it.
    const design::StyleTokens &tokens = env.styleTokens();
    const QRectF card = QRectF(rect());
    design::DSRoundedRectangle::scaled(cardRadius)
        .fill(withAlpha(env.themeColor(design::ThemeToken::Container), 0.94))
        .strokeBorder(withAlpha(env.themeColor(design::ThemeToken::Text), 0.1), 0.5)
        .draw(p, card, tokens);

    const std::vector<dock::DockWindow> &windows = m_controller.previews();
    design::DSKit::drawText(p, QRectF(card.left() + padding, card.top() + headerTop, card.width() - 2 * padding, headerHeight),
                            design::DSFontFactory::styled(design::DSFont::text(11, design::DSWeight::semibold), env.style),
                            dock::DockWindowFormatter::countLabel(int(windows.size())),
                            env.themeColor(design::ThemeToken::Text2), Qt::AlignLeft | Qt::AlignVCenter);

    p.save();
    p.translate(card.topLeft());
    // Keeps scrolled cells out of the side padding; the `restore()` after the loop lifts the clip.
    p.setClipRect(QRectF(padding, rowTop, card.width() - 2 * padding, card.height() - rowTop));
    const QString appName = m_controller.hovered() ? m_controller.hovered()->appName : QString();
    const design::DSStyledFont titleStyle =
        design::DSFontFactory::styled(design::DSFont::text(10, design::DSWeight::medium), env.style);
    const QFont titleFont = titleStyle.font;
    const QColor primary = env.themeColor(design::ThemeToken::Text);
    for (int i = 0; i < int(windows.size()); ++i) {
        const dock::DockWindow &window = windows[std::size_t(i)];
        const QRectF cell = cellRect(i);
        p.save();
        if (m_pressedLook == i) {
            const double pressed = pressProgress();
            const double scale = 1 - 0.04 * pressed;
            // Moving the origin to the centre and back shrinks the cell around its own middle. At
            // progress 0.5 the scale is 0.98 and the highlight's opacity 0.075.
            p.translate(cell.center());
            p.scale(scale, scale);
            p.translate(-cell.center());
            design::DSRoundedRectangle::scaled(cellRadius).fill(withAlpha(primary, 0.15 * pressed)).draw(p, cell, tokens);
        }
        const QRectF box(cell.left() + cellPadding, cell.top() + cellPadding, thumbnailWidth, thumbnailHeight);
        const design::DSRoundedRectangle thumbnailShape = design::DSRoundedRectangle::scaled(thumbnailRadius);
        const dock::DockThumbnailState state = m_controller.thumbnailState(window.windowID);
        if (state.kind == dock::DockThumbnailState::Kind::image && !state.image.isNull()) {
            // Fill the box, keeping the aspect ratio; the overflow is cut off.
            const QSizeF fitted = QSizeF(state.image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            // In a box of 100 by 50, a 200 by 200 image becomes 100 by 100 and is centred, so 25
            // is cut off above and below.
            const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                                fitted.width(), fitted.height());
            // The rounded clip must end with the image, or it would also cut the title drawn below
            // the box.
            p.save();
            design::dsClipScaled(p, box, tokens, thumbnailRadius);
            p.drawImage(target, state.image);
            p.restore();
        } else {
            thumbnailShape.fill(withAlpha(primary, 0.08)).draw(p, box, tokens);
            if (state.kind == dock::DockThumbnailState::Kind::unavailable) {
                const QImage icon = m_appIcon ? m_appIcon(window) : QImage();
                if (!icon.isNull()) {
                    // Fits the whole icon instead of filling: 256 by 128 becomes 48 by 24. A null
                    // icon leaves only the tinted box.
                    const QSizeF size = QSizeF(icon.size()).scaled(QSizeF(48, 48), Qt::KeepAspectRatio);
                    p.drawImage(QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                                       size.width(), size.height()),
                                icon);
                }
            } else {
                // An indeterminate spinner: a three-quarter ring.
                p.setPen(QPen(env.themeColor(design::ThemeToken::Text2), 2, Qt::SolidLine, Qt::RoundCap));
                // Qt counts arc angles in sixteenths of a degree, anticlockwise from three
                // o'clock. Subtracting from 90 starts the ring at the top and turns it clockwise:
                // a spin of 90 starts it at three o'clock.
                p.drawArc(QRectF(box.center().x() - 8, box.center().y() - 8, 16, 16), int((90 - spinAngle()) * 16),
                          270 * 16);
            }
        }
        // Drawn after the picture so that the hairline stays visible on top of it.
        thumbnailShape.strokeBorder(withAlpha(primary, 0.08), 0.5).draw(p, box, tokens);
        p.setPen(primary);
        p.setFont(titleFont);
        const QString title = dock::DockWindowFormatter::title(window, appName);
        const QRectF titleRect(box.left(), box.bottom() + 4, thumbnailWidth, titleHeight);
        // The style's text change comes before eliding, so the width is measured on the text that
        // is drawn.
        p.drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter,
                   QFontMetrics(titleFont).elidedText(design::DSKit::displayText(title, titleStyle), Qt::ElideRight,
                                                      thumbnailWidth));
        p.restore();
    }
    p.restore();
}

void DockPreviewView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Set before the animation is touched, since its callback drops the pressed look when progress
    // is 0 and no cell is held.
    m_pressed = cellAt(event->position().toPoint());
    if (m_pressed) {
        // A different cell starts from 0 instead of taking over the progress of one still easing
        // out. Pressing the same cell again continues from where it stands.
        if (m_pressedLook != m_pressed)
            design::DSKit::jumpTo(m_pressAnimation, 0);
        m_pressedLook = m_pressed;
        design::DSKit::animateTo(m_pressAnimation, 1);
    }
    update();
}

void DockPreviewView::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing any button ends the press, though only the left one can raise. Clearing
    // `m_pressed` first lets the animation drop the look when it reaches 0.
    const std::optional<int> pressed = std::exchange(m_pressed, std::nullopt);
    if (m_pressedLook)
        design::DSKit::animateTo(m_pressAnimation, 0);
    update();
    if (event->button() != Qt::LeftButton || !pressed)
        return;
    // Dragging off the pressed cell cancels the click; a release in a gap gives an empty result,
    // which never equals a held cell.
    if (cellAt(event->position().toPoint()) == pressed)
        raiseAt(*pressed);
}

void DockPreviewView::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // A plain vertical wheel scrolls the row too, with horizontal movement taking precedence. One
    // notch down is -120 in Qt, giving a step of 120 and a scroll of 60 towards later cells.
    const int step = delta.x() != 0 ? -delta.x() : -delta.y();
    const int visible = width() - 2 * padding;
    m_scroll = std::clamp(m_scroll + step / 2, 0, std::max(0, rowWidth() - visible));
    // Only positions change here, so the buttons are moved without the rest of `refresh()`.
    syncCells();
    update();
}

void DockPreviewView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The scroll limit depends on the width: a wider card may leave `m_scroll` past its new
    // maximum until it is clamped again.
    refresh();
}

} // namespace ferrick::app

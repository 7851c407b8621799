/*
 * Draws the switcher as a grid of cards on a translucent surface and keeps it in step with the
 * model. A model change runs sync(), which compares the window ids with those last shown: a
 * different list goes to rebuild(), which replaces the cards, while an unchanged list has its
 * pictures and selection mark updated in place. An icon change bypasses both and goes straight to
 * the existing cards. The cards stand in the order of the model's windows, so once the ids match,
 * one index serves both. Style values are looked up at each paint and not stored.
 */
#include "FerrickDock/WindowSwitcherView.h"

#include "FerrickDesign/DSGlassBackground.h"
#include "FerrickDesign/DSHex.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSSpokenText.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickDock/SwitcherAppIcon.h"
#include "FerrickDock/WindowSwitcherController.h"

#include <QAccessible>
#include <QGridLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace ferrick::dock {

namespace {

using design::DesignEnvironment;

// Replaces the colour's alpha and does not multiply it with the one already there.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

/// `size` scaled to fit inside `bounds`, aspect kept, centred.
QRectF fitted(const QSizeF &size, const QRectF &bounds)
{
    // A size without area has no aspect to keep, so nothing is drawn for it.
    if (size.isEmpty())
        return {};
    // The tighter side decides: a 1600 x 900 picture in the 220 x 138 well becomes 220 x 123.75,
    // with 7.125 left free above and below. Smaller pictures are enlarged in the same way.
    const QSizeF scaled = size.scaled(bounds.size(), Qt::KeepAspectRatio);
    return QRectF(bounds.center().x() - scaled.width() / 2, bounds.center().y() - scaled.height() / 2, scaled.width(),
                  scaled.height());
}

} // namespace

// MARK: Card

SwitcherCardView::SwitcherCardView(SwitcherWindow window, QImage image, bool isSelected, QImage icon, QWidget *parent)
    : QWidget(parent)
    , m_window(std::move(window))
    , m_image(std::move(image))
    , m_selected(isSelected)
    , m_icon(std::move(icon))
{
    setFixedSize(int(SwitcherLayout::cardWidth), int(SwitcherLayout::cardHeight));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("switcherCard"));
    syncAccessibility();
}

void SwitcherCardView::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    syncAccessibility();
    update();
}

void SwitcherCardView::setImage(const QImage &image)
{
    // sync() hands over a picture on every model change, so this check spares needless repaints.
    // Copies of a QImage that share their data have the same key, and two null images also count
    // as equal.
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    update();
}

void SwitcherCardView::setIcon(const QImage &icon)
{
    // The icon appears in the header and, while there is no thumbnail, in the well too, hence the
    // repaint in either case.
    m_icon = icon;
    update();
}

// Runs at construction and after each change of selection. The window is fixed for the card's
// lifetime, so only the selected state can differ between calls.
void SwitcherCardView::syncAccessibility()
{
    setAccessibleName(m_window.displayTitle());
    // The badge of a hidden application is heard with the card.
    setAccessibleDescription(m_window.appIsHidden ? QStringLiteral("Hidden") : QString());
    // Spoken as selected while it is the choice.
    design::DSKit::setAccessibleSelected(this, m_selected);
    setProperty("selected", m_selected);
}

QRectF SwitcherCardView::wellRect() const
{
    // Stacked below the header: 8 inset + 22 header + 6 gap put the top at 36, and the bottom
    // falls at 174.
    return QRectF((width() - headerWidth) / 2, inset + headerHeight + gap, headerWidth, wellHeight);
}

QRectF SwitcherCardView::pictureRect() const
{
    const QRectF well = wellRect();
    if (!m_image.isNull())
        return fitted(QSizeF(m_image.size()), well);
    // The icon keeps its own side length and is not stretched to the well as a thumbnail is.
    const double side = SwitcherAppIcon::side;
    return QRectF(well.center().x() - side / 2, well.center().y() - side / 2, side, side);
}

void SwitcherCardView::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = design::DesignScope::environment(this);
    const design::StyleTokens &tokens = env.styleTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor primary = env.themeColor(design::DSColor::text);

    // Background and border, in the style's shape.
    design::DSRoundedRectangle surface = design::DSRoundedRectangle::scaled(radius)
                                             .fill(m_selected ? env.accentColor(design::DSAccentRole::Soft)
                                                              : withAlpha(primary, 0.04));
    if (m_selected)
        surface = surface.strokeBorder(env.accentColor(design::DSAccentRole::Mark), 3);
    surface.draw(painter, QRectF(rect()), tokens);

    // Header: icon, title, flexible gap, hidden badge.
    const QRectF header((width() - headerWidth) / 2, inset, headerWidth, headerHeight);
    constexpr double iconSide = 16;
    painter.drawImage(QRectF(header.left(), header.center().y() - iconSide / 2, iconSide, iconSide), m_icon);
    double titleRight = header.right();
    if (m_window.appIsHidden) {
        constexpr double badge = 10;
        const QRectF badgeRect(header.right() - badge, header.center().y() - badge / 2, badge, badge);
        design::DSSymbolCatalogue::paint(painter, badgeRect, QStringLiteral("eye.slash"),
                                         env.themeColor(design::DSColor::textSecondary));
        // The badge takes room from the title only when it is shown: the title has 220 - 16 - 6 =
        // 198 points without it and 182 with it.
        titleRight = badgeRect.left() - gap;
    }
    const double titleLeft = header.left() + iconSide + gap;
    const design::DSStyledFont font =
        design::DSKit::font(design::DSFont::text(11, design::DSWeight::medium), env);
    const QFontMetricsF metrics(font.font);
    // Measured with the same font that draws it. Eliding in the middle keeps both the start and
    // the end of a long title readable.
    const QString title = metrics.elidedText(design::DSKit::displayText(m_window.displayTitle(), font), Qt::ElideMiddle,
                                             titleRight - titleLeft);
    painter.setFont(font.font);
    painter.setPen(primary);
    painter.drawText(QRectF(titleLeft, header.top(), titleRight - titleLeft, header.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, title);
    painter.setPen(Qt::NoPen);

    // Thumbnail well: the picture is clipped to the well's own outline.
    const QRectF well = wellRect();
    design::DSRoundedRectangle::scaled(wellRadius).fill(withAlpha(primary, 0.07)).draw(painter, well, tokens);
    // The clip must end with the picture, so the painter's state is saved around it. A fitted
    // thumbnail already lies within the well; the clip takes off what would stick out at the
    // shaped corners.
    painter.save();
    design::dsClipScaled(painter, well, tokens, wellRadius);
    painter.drawImage(pictureRect(), m_image.isNull() ? m_icon : m_image);
    painter.restore();
}

// MARK: Ribbon

QPainterPath WindowSwitcherView::outline() const
{
    // Uses the same radius and shape as the surface in paintEvent(), so a window cut to this path
    // matches what is drawn. The two must change together.
    const design::StyleTokens &tokens = design::DesignScope::environment(this).styleTokens();
    return design::DSRoundedRectangle::scaled(radius).shape(tokens).path(QRectF(rect()));
}

// The model and the icon source are kept as references and must outlive the view.
WindowSwitcherView::WindowSwitcherView(WindowSwitcherModel &model, SwitcherLayout layout, SwitcherAppIcon &icons,
                                       QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_layout(layout)
    , m_icons(icons)
{
    setObjectName(QStringLiteral("windowSwitcher"));
    setAccessibleName(QStringLiteral("Window switcher"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(m_layout.panelSize.toSize());

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Neither bar is shown, yet the vertical one still holds the scroll position, which
    // scrollToSelection() sets.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    // The surface is painted by the view itself, beneath the scroll area; a filled viewport would
    // cover it.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setGeometry(rect());
    // The grid keeps the fixed size that rebuild() works out for it.
    m_scroll->setWidgetResizable(false);
    m_emptySpoken = new design::DSSpokenText(this);
    m_emptySpoken->setGeometry(rect());

    m_modelChanged = m_model.changed.connect([this] { sync(); });
    m_iconsChanged = m_icons.changed.connect([this] {
        // Swapping icons in place keeps the cards, the selection and the scroll position.
        for (SwitcherCardView *card : m_cards)
            card->setIcon(m_icons.image(card->window()));
    });
    rebuild();
}

WindowSwitcherView::~WindowSwitcherView() = default;

// Starts from nothing each time, so it serves both the first fill and a changed window list. Card
// pointers obtained earlier are invalid afterwards.
void WindowSwitcherView::rebuild()
{
    // takeWidget() passes ownership to the caller, and deleting the old grid deletes its child
    // cards. The pointers in m_cards dangle from here until they are cleared on the next line. On
    // the first run there is no widget, and deleting null does nothing.
    delete m_scroll->takeWidget();
    m_cards.clear();
    m_shownIDs.clear();
    for (const SwitcherWindow &window : m_model.windows)
        m_shownIDs.push_back(window.windowID);
    m_shownSelection = m_model.selectedIndex;
    // Stays null for an empty list, which scrollToSelection() checks before it uses the grid.
    m_grid = nullptr;
    m_emptySpoken->setText(m_model.windows.empty() ? emptyText : QString());
    // With no cards to build, paintEvent() draws the empty text on the bare surface.
    if (m_model.windows.empty()) {
        update();
        return;
    }
    // Created without a parent; the scroll area takes ownership in setWidget() below.
    auto *grid = new QWidget;
    grid->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QGridLayout(grid);
    const int padding = int(SwitcherLayout::padding);
    const int spacing = int(SwitcherLayout::spacing);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    // At least one column, because the count is a divisor for the card positions and the number of
    // rows.
    const int columns = std::max(1, m_layout.columns);
    for (std::size_t i = 0; i < m_model.windows.size(); ++i) {
        const SwitcherWindow &window = m_model.windows[i];
        const auto thumbnail = m_model.thumbnails.find(window.windowID);
        // A window without a thumbnail gets a null image, which makes its card show the icon. With
        // no selection, or an index outside the list, no card is marked.
        auto *card = new SwitcherCardView(window, thumbnail == m_model.thumbnails.end() ? QImage() : thumbnail->second,
                                          m_model.selectedIndex && *m_model.selectedIndex == int(i),
                                          m_icons.image(window));
        // Fills row by row: in 4 columns, card 6 goes to row 1, column 2, both counted from 0.
        layout->addWidget(card, int(i) / columns, int(i) % columns);
        m_cards.push_back(card);
    }
    // The grid is centred in the panel's width.
    const int rows = int((m_model.windows.size() + std::size_t(columns) - 1) / std::size_t(columns));
    // The row count is rounded up, so 9 windows in 4 columns take (9 + 3) / 4 = 3 rows. In each
    // direction there is one spacing fewer than there are cards, plus padding at both ends.
    const int gridWidth = columns * int(SwitcherLayout::cardWidth) + (columns - 1) * spacing + 2 * padding;
    const int gridHeight = rows * int(SwitcherLayout::cardHeight) + (rows - 1) * spacing + 2 * padding;
    grid->setFixedSize(std::max(gridWidth, width()), gridHeight);
    // Spare width is split between the side margins: a grid of 700 in a view of 800 gets 50 more
    // on each side. A grid wider than the view gets nothing extra.
    layout->setContentsMargins(padding + std::max(0, width() - gridWidth) / 2, padding,
                               padding + std::max(0, width() - gridWidth) / 2, padding);
    m_grid = grid;
    m_scroll->setWidget(grid);
    // The scroll area turns its widget's background filling on. A translucent
    // widget never fills, but counting as opaque it would keep the panel's
    // surface from being painted beneath it, leaving the desktop showing
    // around the cards.
    grid->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    update();
}

void WindowSwitcherView::sync()
{
    std::vector<std::uint32_t> ids;
    ids.reserve(m_model.windows.size());
    for (const SwitcherWindow &window : m_model.windows)
        ids.push_back(window.windowID);
    // The order counts too: the same windows in another order lead to a rebuild.
    if (ids != m_shownIDs) {
        rebuild();
        return;
    }
    for (std::size_t i = 0; i < m_cards.size(); ++i) {
        const auto thumbnail = m_model.thumbnails.find(m_cards[i]->window().windowID);
        // A thumbnail that is gone from the model resets the card to its icon. Both setters return
        // early when nothing changed, so moving the selection repaints only the two cards
        // concerned.
        m_cards[i]->setImage(thumbnail == m_model.thumbnails.end() ? QImage() : thumbnail->second);
        m_cards[i]->setSelected(m_model.selectedIndex && *m_model.selectedIndex == int(i));
    }
    // Scrolls only when the selection itself moved, so a thumbnail that arrives late leaves the
    // scroll position as it is.
    if (m_model.selectedIndex != m_shownSelection) {
        m_shownSelection = m_model.selectedIndex;
        scrollToSelection();
    }
}

void WindowSwitcherView::scrollToSelection()
{
    if (!m_shownSelection || *m_shownSelection < 0 || *m_shownSelection >= int(m_cards.size()) || !m_grid)
        return;
    // The layout places the cards on the next pass; ask it now so the
    // position is known at once.
    m_grid->layout()->activate();
    const SwitcherCardView *card = m_cards[std::size_t(*m_shownSelection)];
    // Relative to the grid, the same coordinates in which the scroll bar's value is counted.
    const int centre = card->geometry().center().y();
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // Puts the card's centre in the middle of the viewport: a centre at 500 in a viewport 400 high
    // scrolls to 300. A centre at 100 would give -100 and stops at the bar's minimum.
    bar->setValue(std::clamp(centre - m_scroll->viewport()->height() / 2, bar->minimum(), bar->maximum()));
}

void WindowSwitcherView::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = design::DesignScope::environment(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The panel's surface: the glass material in the style's shape with a hairline border inside it.
    const QRectF surface(0, 0, width(), height());
    design::DSRoundedRectangle::scaled(radius)
        .fill(design::DSHex::color(env.theme.container, design::DSGlassBackground::materialOpacity))
        .strokeBorder(withAlpha(env.themeColor(design::DSColor::text), 0.1), 0.5)
        .draw(painter, surface, env.styleTokens());
    // Follows the surface so that the text lies on top of it.
    if (m_model.windows.empty()) {
        const design::DSStyledFont font = design::DSKit::font(design::DSFont::text(13, design::DSWeight::medium), env);
        design::DSKit::drawText(painter, surface, font, emptyText, env.themeColor(design::DSColor::textSecondary),
                                Qt::AlignCenter);
    }
}

} // namespace ferrick::dock

#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickDock/SwitcherLayout.h"
#include "FerrickDock/SwitcherWindow.h"

#include <QImage>
#include <QPainterPath>
#include <QWidget>

#include <optional>
#include <vector>

class QScrollArea;

namespace ferrick::design {
class DSSpokenText;
}

namespace ferrick::dock {

class SwitcherAppIcon;
class WindowSwitcherModel;

/// One window of the switcher: a header with the program icon, the title (or
/// the program's name) and, for a hidden program, the "eye.slash" badge; under
/// it the thumbnail fitted into its well, or the program icon when there is
/// none. Selected: the accent's soft fill and a 3-point mark border. The card
/// and its well take the current style's shape. Takes no input. Main thread only.
class SwitcherCardView final : public QWidget
{
public:
    static constexpr double headerWidth = 220;
    static constexpr double headerHeight = 22;
    static constexpr double wellHeight = 138;
    static constexpr double inset = 8;
    static constexpr double gap = 6;
    /// Design radii of the card and its well, mapped into the current style
    /// (its radius scale and corner kind) when drawn.
    static constexpr double radius = 10;
    static constexpr double wellRadius = 6;

    SwitcherCardView(SwitcherWindow window, QImage image, bool isSelected, QImage icon, QWidget *parent = nullptr);

    const SwitcherWindow &window() const { return m_window; }
    bool isSelected() const { return m_selected; }
    bool hasThumbnail() const { return !m_image.isNull(); }
    void setSelected(bool selected);
    void setImage(const QImage &image);
    void setIcon(const QImage &icon);
    /// The thumbnail's rectangle inside the well (fitted, centred); the icon's when there is none.
    QRectF pictureRect() const;
    QRectF wellRect() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void syncAccessibility();

    SwitcherWindow m_window;
    QImage m_image;
    bool m_selected;
    QImage m_icon;
};

/// The switcher's ribbon, on a glass surface in the current style's shape: a
/// grid of cards, `layout.columns` wide, in a scrolling area sized to
/// `layout.panelSize` (rows past the visible ones are reached by scrolling),
/// or "No open windows" when the list is empty. It follows the model: a new
/// window list rebuilds the cards, a new selection marks its card and scrolls
/// it to the centre, new thumbnails fill the wells. Main thread only.
class WindowSwitcherView final : public QWidget
{
public:
    static inline const QString emptyText = QStringLiteral("No open windows");
    /// The panel surface's design radius, mapped into the current style when drawn.
    static constexpr double radius = 14;

    WindowSwitcherView(WindowSwitcherModel &model, SwitcherLayout layout, SwitcherAppIcon &icons,
                       QWidget *parent = nullptr);
    ~WindowSwitcherView() override;

    const SwitcherLayout &layout() const { return m_layout; }
    const std::vector<SwitcherCardView *> &cards() const { return m_cards; }
    QScrollArea *scrollArea() const { return m_scroll; }
    /// The panel surface's outline under the current style, in the view's coordinates.
    QPainterPath outline() const;
    /// Shows the model anew after it changed.
    void sync();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void rebuild();
    void scrollToSelection();

    WindowSwitcherModel &m_model;
    SwitcherLayout m_layout;
    SwitcherAppIcon &m_icons;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_grid = nullptr;
    /// "No open windows" as a screen reader hears it, while the list is empty.
    design::DSSpokenText *m_emptySpoken = nullptr;
    std::vector<SwitcherCardView *> m_cards;
    std::vector<std::uint32_t> m_shownIDs;
    std::optional<int> m_shownSelection;
    core::Subscription m_modelChanged;
    core::Subscription m_iconsChanged;
};

} // namespace ferrick::dock

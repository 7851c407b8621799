#pragma once

#include "FerrickDock/DockWindow.h"

#include <QPointF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace ferrick::dock {

/// Which of an application's windows get a preview, and in which order:
/// big enough, titled (unless none is), largest first.
struct DockPreviewPolicy {
    QSizeF minSize{40, 40};
    bool dropsUntitled = true;

    std::vector<DockWindow> previews(const std::vector<DockWindow> &windows) const;
};

/// The texts of the preview panel.
namespace DockWindowFormatter {
/// The title unless it is blank (spaces and tabs), else the application's name, else "Untitled".
QString title(const DockWindow &window, const QString &appName);
/// "No windows", "1 window", "N windows".
QString countLabel(int count);
} // namespace DockWindowFormatter

/// Placement of the preview panel next to a dock icon. Icon rectangles come
/// in desktop coordinates (the X root window's: origin at the top left of the
/// whole desktop, y down); display frames and results are in screen
/// coordinates (origin at the bottom left of the primary display, y up). The
/// primary display's frame in desktop coordinates (`primaryInDesktop`, Qt's
/// geometry of the primary screen) ties the two together: wherever the
/// primary lies among the monitors, an icon on any of them converts the same way.
namespace DockPanelGeometry {
/// The card's row of previews: cells of a 140-point thumbnail with 4 points
/// around it, 8 apart, 12 in from the card's sides.
constexpr int cardPadding = 12;
constexpr int cellPadding = 4;
constexpr int cellWidth = 140 + 2 * cellPadding;
constexpr int cellGap = 8;
/// The room around the card for its shadow (blur 16, 4 down): the panel's
/// window is this much larger than the card on every side, and takes the
/// pointer only over the card.
constexpr int shadowMargin = 20;
/// The width of a row of `count` cells.
int rowWidth(int count);
/// Wide enough for the row of `thumbnailCount` cells (at least one), 200 to
/// 520 points; 160 high. Wider rows scroll.
QSizeF panelSize(int thumbnailCount);
/// The icon's rectangle in screen coordinates.
QRectF iconRect(const QRectF &iconInDesktop, const QRectF &primaryInDesktop);
/// The smallest rectangle holding the icon and the panel (screen coordinates).
QRectF hotZone(const QRectF &iconInDesktop, const QRectF &panel, const QRectF &primaryInDesktop);
/// The index of the display (frames in screen coordinates) the icon is on:
/// the first holding the icon's centre, else the first whose horizontal
/// span holds it (a dock reported just off its display), else none.
std::optional<int> displayOf(const QRectF &iconInDesktop, const QRectF &primaryInDesktop,
                             const std::vector<QRectF> &displayFrames);
/// The panel's bottom-left origin. A dock at the bottom (icon centre in the
/// lower half of the display) gets the panel `gap` above the icon; a dock at
/// the top gets it `gap` below. Either way the panel stays on the display,
/// centred on the icon, and an overlap with `avoiding` moves it away from the
/// icon's edge to that rectangle's far side, still on the display.
QPointF panelOrigin(const QRectF &iconInDesktop, const QSizeF &panelSize, const QRectF &screenFrame,
                    const QRectF &primaryInDesktop, double gap, const std::optional<QRectF> &avoiding);
} // namespace DockPanelGeometry

} // namespace ferrick::dock

/*
 * Chooses and orders the windows to preview, words their titles and counts, and places the panel.
 * Icon rectangles come in with y growing downward; iconRect() converts them to y growing upward
 * from the primary display's bottom-left corner. The other geometry methods that take an icon
 * convert it this way and expect panel and display rectangles already in that system.
 */
#include "FerrickDock/DockPreviewPolicy.h"

#include <algorithm>
#include <cmath>

namespace ferrick::dock {

namespace {

bool hasRealTitle(const DockWindow &window)
{
    return window.title && !window.title->trimmed().isEmpty();
}

bool isBlankCaption(const QString &text)
{
    // Empty text counts as blank too, since all_of is true for an empty range.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

} // namespace

std::vector<DockWindow> DockPreviewPolicy::previews(const std::vector<DockWindow> &windows) const
{
    std::vector<DockWindow> sized;
    for (const DockWindow &w : windows) {
        // Comparisons with NaN are false, so an undefined dimension fails.
        if (w.frame.width() >= minSize.width() && w.frame.height() >= minSize.height())
            sized.push_back(w);
    }
    std::vector<DockWindow> result;
    if (dropsUntitled)
        std::copy_if(sized.begin(), sized.end(), std::back_inserter(result), hasRealTitle);
    // The result is empty when the title filter is off or has dropped everything. Both cases fall
    // back to all windows that are large enough, so an application with only untitled windows
    // still gets previews.
    if (result.empty())
        result = std::move(sized);
    // Largest area first: 800 x 600 (480000) precedes 1000 x 400 (400000). Equal areas keep their
    // incoming order.
    std::stable_sort(result.begin(), result.end(), [](const DockWindow &a, const DockWindow &b) {
        return a.frame.width() * a.frame.height() > b.frame.width() * b.frame.height();
    });
    return result;
}

QString DockWindowFormatter::title(const DockWindow &window, const QString &appName)
{
    if (window.title && !isBlankCaption(*window.title))
        return *window.title;
    return appName.isEmpty() ? QStringLiteral("Untitled") : appName;
}

QString DockWindowFormatter::countLabel(int count)
{
    if (count < 1)
        return QStringLiteral("No windows");
    if (count == 1)
        return QStringLiteral("1 window");
    return QString::number(count) + QStringLiteral(" windows");
}

int DockPanelGeometry::rowWidth(int count)
{
    // Without the check, a count of 0 would give minus one gap.
    return count <= 0 ? 0 : count * cellWidth + (count - 1) * cellGap;
}

QSizeF DockPanelGeometry::panelSize(int thumbnailCount)
{
    const int cards = std::max(thumbnailCount, 1);
    return {std::clamp(double(rowWidth(cards) + 2 * cardPadding), 200.0, 520.0), 160};
}

QRectF DockPanelGeometry::iconRect(const QRectF &icon, const QRectF &primary)
{
    // Screen coordinates start at the primary display's bottom-left corner and grow upward.
    const double primaryBottom = primary.y() + primary.height();
    // With a primary display of 1920 x 1080 at the origin, an icon at y 1030 and 48 high gets y =
    // 1080 - 1078 = 2.
    return {icon.x() - primary.x(), primaryBottom - (icon.y() + icon.height()), icon.width(), icon.height()};
}

QRectF DockPanelGeometry::hotZone(const QRectF &icon, const QRectF &panel, const QRectF &primary)
{
    // The union also spans the gap between icon and panel, so the pointer can cross it without
    // leaving the zone.
    return iconRect(icon, primary).united(panel);
}

std::optional<int> DockPanelGeometry::displayOf(const QRectF &icon, const QRectF &primary,
                                                const std::vector<QRectF> &displays)
{
    const QPointF centre = iconRect(icon, primary).center();
    // The upper end is excluded, so a centre on the edge shared by two adjacent displays belongs
    // to just one of them.
    const auto holds = [](double low, double length, double value) { return low <= value && value < low + length; };
    for (std::size_t i = 0; i < displays.size(); ++i)
        if (holds(displays[i].x(), displays[i].width(), centre.x())
            && holds(displays[i].y(), displays[i].height(), centre.y()))
            return int(i);
    // No display holds the centre, so the first one whose horizontal range does is taken.
    for (std::size_t i = 0; i < displays.size(); ++i)
        if (holds(displays[i].x(), displays[i].width(), centre.x()))
            return int(i);
    return std::nullopt;
}

QPointF DockPanelGeometry::panelOrigin(const QRectF &icon, const QSizeF &size, const QRectF &screen,
                                       const QRectF &primary, double gap, const std::optional<QRectF> &avoiding)
{
    const double pw = size.width();
    const double ph = size.height();
    const double minX = screen.x();
    const double maxX = screen.x() + screen.width();
    const double minY = screen.y();
    const double maxY = screen.y() + screen.height();
    const QRectF iconNS = iconRect(icon, primary);
    // Here y grows upward, so a larger y is nearer the top.
    const bool dockAtTop = iconNS.center().y() > screen.center().y();

    double y = 0;
    // The outer clamp wins when the panel is taller than the display: its top edge stays visible
    // with the dock at the top, its bottom edge otherwise.
    if (dockAtTop)
        y = std::min(std::max(iconNS.y() - gap - ph, minY), maxY - ph);
    else
        y = std::max(std::min(iconNS.y() + iconNS.height() + gap, maxY - ph), minY);

    double x = iconNS.center().x() - pw / 2;
    x = std::min(std::max(x, minX), maxX - pw);
    // A panel wider than the display keeps its left edge on the display.
    x = std::max(x, minX);

    if (avoiding) {
        const QRectF &a = *avoiding;
        const bool overlaps = a.x() < x + pw && x < a.x() + a.width() && a.y() < y + ph && y < a.y() + a.height();
        // Moves the panel past the avoided rectangle, away from the dock. Staying on the display
        // takes precedence over clearing the rectangle.
        if (overlaps)
            y = dockAtTop ? std::max(a.y() - ph, minY) : std::min(a.y() + a.height(), maxY - ph);
    }
    return {x, y};
}

} // namespace ferrick::dock

/*
 * Geometry helpers for screens, kept free of stored state: simulated housings, coordinate flips,
 * per-monitor work areas and the room left beside docks. A housing goes from text to screen in
 * three steps: parse() builds the list lookup() searches, and what lookup() finds is what apply()
 * takes. The housing code measures y upward, so the top of a screen is its maxY, while the strut
 * code works in whole-desktop pixels with y downward. ScreenCoordinates converts between the two
 * directions, and qtFrames() uses it on the screens a subclass reports.
 */
#include "Platform/ScreenService.h"

#include <algorithm>
#include <cmath>

namespace ferrick::platform {

namespace SimulatedNotchConfig {

// Entries keep their order and duplicates stay in the list, so lookup() decides which one counts.
// "HDMI-1=38x220" gives inset 38 and width 220; "*=32" leaves the width at its default of 200;
// "HDMI-1=32x" is rejected because the empty width does not parse.
QList<std::pair<QString, SimulatedNotch>> parse(const QString &text, QStringList *rejected)
{
    QList<std::pair<QString, SimulatedNotch>> entries;
    const auto parts = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &rawPart : parts) {
        const QString part = rawPart.trimmed();
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // Above 0 rather than at least 0: an entry that starts with "=" has no output name.
        bool ok = eq > 0;
        SimulatedNotch notch;
        QString name;
        if (ok) {
            name = part.left(eq).trimmed();
            const QString value = part.mid(eq + 1).trimmed();
            const auto sizes = value.split(QLatin1Char('x'));
            ok = !name.isEmpty() && (sizes.size() == 1 || sizes.size() == 2);
            if (ok) {
                notch.inset = sizes[0].toDouble(&ok);
                ok = ok && std::isfinite(notch.inset) && notch.inset <= 200;
            }
            if (ok && sizes.size() == 2) {
                notch.width = sizes[1].toDouble(&ok);
                ok = ok && std::isfinite(notch.width) && notch.width > 0 && notch.width <= 10000;
            }
        }
        if (!ok) {
            if (rejected)
                rejected->append(part);
            continue;
        }
        entries.append({name, notch});
    }
    return entries;
}

// The first exact match ends the search, even when its inset is 0: with "*=32;HDMI-1=0", HDMI-1
// gets no housing and other outputs get 32. Among several "*" entries the last one counts.
std::optional<SimulatedNotch> lookup(const QList<std::pair<QString, SimulatedNotch>> &entries,
                                     const QString &outputName)
{
    std::optional<SimulatedNotch> wildcard;
    for (const auto &[name, notch] : entries) {
        if (name == outputName)
            return notch.inset > 0 ? std::optional(notch) : std::nullopt;
        if (name == QLatin1String("*"))
            wildcard = notch;
    }
    if (wildcard && wildcard->inset > 0)
        return wildcard;
    return std::nullopt;
}

void apply(ScreenInfo &screen, const SimulatedNotch &notch)
{
    if (notch.inset <= 0)
        return;
    const core::Rect &f = screen.frame;
    // A housing wider than the screen shrinks to it, which leaves side areas of zero width instead
    // of negative ones. On a frame 1920 wide with width 200, the left area spans 0 to 860 and the
    // right one 1060 to 1920.
    const double width = std::min(notch.width, f.width());
    const double left = f.minX() + (f.width() - width) / 2;
    const double top = f.maxY() - notch.inset;
    screen.safeAreaTop = notch.inset;
    screen.auxiliaryTopLeftArea = core::Rect{{f.minX(), top}, {left - f.minX(), notch.inset}};
    screen.auxiliaryTopRightArea = core::Rect{{left + width, top}, {f.maxX() - (left + width), notch.inset}};
}

} // namespace SimulatedNotchConfig

namespace ScreenCoordinates {

// The y flip uses the rectangle's lower edge, because that edge becomes its origin. With a primary
// at (0, 0) of height 1080, a Qt rectangle at y 100 with height 200 lands at 1080 - 300 = 780.
core::Rect fromQt(double x, double y, double width, double height, const core::Rect &primary)
{
    return {{x - primary.minX(), primary.minY() + primary.height() - (y + height)}, {width, height}};
}

// Inverse of fromQt(): the upper edge, maxY, becomes the Qt origin. A rectangle from y 780 to 980
// returns to 1080 - 980 = 100.
core::Rect toQt(const core::Rect &rect, const core::Rect &primary)
{
    return {{rect.minX() + primary.minX(), primary.minY() + primary.height() - rect.maxY()}, rect.size};
}

core::Point pointFromQt(double x, double y, const core::Rect &primary)
{
    return {x - primary.minX(), primary.minY() + primary.height() - y};
}

} // namespace ScreenCoordinates

Strut Strut::wholeEdges(int left, int right, int top, int bottom, QSize desktop)
{
    Strut strut;
    strut.left = left;
    strut.right = right;
    strut.top = top;
    strut.bottom = bottom;
    // Ends are inclusive pixels, hence the - 1; the starts keep their default of 0.
    strut.leftEndY = strut.rightEndY = desktop.height() - 1;
    strut.topEndX = strut.bottomEndX = desktop.width() - 1;
    return strut;
}

namespace WorkAreas {

namespace {
// Both spans include their last pixel, so sharing one pixel is enough. A span whose end lies
// before its start meets nothing.
bool spanMeets(int start, int end, int low, int high)
{
    return end >= start && start <= high && end >= low;
}

QRect cutByStruts(const QRect &monitor, const DesktopReservations &reservations)
{
    // QRect's bottom() and right() are the last pixels inside, so 1 is added to work with
    // exclusive edges and taken off again in the returned rectangle.
    int top = monitor.top(), bottom = monitor.bottom() + 1, left = monitor.left(), right = monitor.right() + 1;
    const int width = reservations.desktop.width(), height = reservations.desktop.height();
    for (const Strut &strut : reservations.struts) {
        int newTop = top, newBottom = bottom, newLeft = left, newRight = right;
        if (strut.top > 0 && strut.top > monitor.top()
            && spanMeets(strut.topStartX, strut.topEndX, monitor.left(), monitor.right()))
            newTop = std::max(newTop, strut.top);
        // Depth counts from the bottom of the whole desktop. On a desktop 2160 high, a strut of 40
        // starts at 2120: it cuts a monitor covering 1080 to 2159 but does not reach one covering
        // 0 to 1079.
        if (strut.bottom > 0 && height - strut.bottom <= monitor.bottom()
            && spanMeets(strut.bottomStartX, strut.bottomEndX, monitor.left(), monitor.right()))
            newBottom = std::min(newBottom, height - strut.bottom);
        if (strut.left > 0 && strut.left > monitor.left()
            && spanMeets(strut.leftStartY, strut.leftEndY, monitor.top(), monitor.bottom()))
            newLeft = std::max(newLeft, strut.left);
        if (strut.right > 0 && width - strut.right <= monitor.right()
            && spanMeets(strut.rightStartY, strut.rightEndY, monitor.top(), monitor.bottom()))
            newRight = std::min(newRight, width - strut.right);
        // Take two monitors stacked at 0 to 1079 and 1080 to 2159, and a top strut of 1112
        // spanning both. The lower one starts at 1112, losing 32 rows; the upper one would end
        // above its new top, so the strut is dropped there with all its edges.
        if (newBottom <= newTop || newRight <= newLeft)
            continue; // it would leave no room: not a panel of this monitor
        top = newTop;
        bottom = newBottom;
        left = newLeft;
        right = newRight;
    }
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}
} // namespace

std::vector<QRect> perMonitor(const std::vector<QRect> &monitors, const DesktopReservations &reservations)
{
    std::vector<QRect> areas;
    areas.reserve(monitors.size());
    for (const QRect &monitor : monitors) {
        std::optional<QRect> published;
        for (const QRect &area : reservations.publishedAreas) {
            // The centre picks one monitor for an area that overlaps several. An empty rectangle
            // still has a centre, so the overlap is checked too.
            if (monitor.contains(area.center()) && !(area & monitor).isEmpty()) {
                published = area & monitor;
                break;
            }
        }
        areas.push_back(published.value_or(cutByStruts(monitor, reservations)));
    }
    return areas;
}

} // namespace WorkAreas

namespace WindowRoom {

core::Rect usable(const core::Rect &frame, const core::Rect &workArea, const std::vector<DockWindow> &docks)
{
    double minX = workArea.minX(), maxX = workArea.maxX(), minY = workArea.minY(), maxY = workArea.maxY();
    for (const DockWindow &dock : docks) {
        if (!dock.visible || !dock.frame.intersects(frame))
            continue;
        // Only the part on this screen counts.
        const double dMinX = std::max(dock.frame.minX(), frame.minX());
        // Clipping also puts a dock that hangs over the screen's border exactly on that edge, with
        // only its visible depth counted.
        const double dMaxX = std::min(dock.frame.maxX(), frame.maxX());
        const double dMinY = std::max(dock.frame.minY(), frame.minY());
        const double dMaxY = std::min(dock.frame.maxY(), frame.maxY());
        // The edges it sits on, each with the band it would take there; the
        // shallowest wins (a dock along the bottom also touches the corners).
        struct Band {
            bool onEdge;
            double depth;
            // Points at the one of the four running limits this edge would move.
            double *limit;
            double value;
            bool raisesLimit;
        };
        // For a dock 800 wide and 60 high in the bottom left corner, the bottom band is 60 deep
        // and the left one 800, so minY rises by 60 from the frame's edge. On equal depths the
        // earlier row wins, as the comparison below is strict.
        const Band bands[] = {
            {dMinY - frame.minY() <= edgeTolerance, dMaxY - dMinY, &minY, dMaxY, true},
            {frame.maxY() - dMaxY <= edgeTolerance, dMaxY - dMinY, &maxY, dMinY, false},
            {dMinX - frame.minX() <= edgeTolerance, dMaxX - dMinX, &minX, dMaxX, true},
            {frame.maxX() - dMaxX <= edgeTolerance, dMaxX - dMinX, &maxX, dMinX, false},
        };
        const Band *chosen = nullptr;
        for (const Band &band : bands) {
            if (band.onEdge && (!chosen || band.depth < chosen->depth))
                chosen = &band;
        }
        if (!chosen)
            continue;
        *chosen->limit = chosen->raisesLimit ? std::max(*chosen->limit, chosen->value)
                                             : std::min(*chosen->limit, chosen->value);
    }
    // Docks add up, so two that fit singly may together leave nothing; then the cuts of all docks
    // are given up, not just the last.
    if (maxX <= minX || maxY <= minY)
        return workArea;
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

} // namespace WindowRoom

std::vector<QRect> ScreenService::qtFrames() const
{
    const core::Rect primary = primaryQtGeometry();
    std::vector<QRect> frames;
    for (const ScreenInfo &screen : screens()) {
        const core::Rect qt = ScreenCoordinates::toQt(screen.frame, primary);
        // toAlignedRect() rounds outward, so a fractional frame is covered completely and
        // neighbouring results may overlap by a pixel.
        frames.push_back(QRectF(qt.minX(), qt.minY(), qt.width(), qt.height()).toAlignedRect());
    }
    return frames;
}

} // namespace ferrick::platform

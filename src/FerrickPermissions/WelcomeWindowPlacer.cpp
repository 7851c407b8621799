/*
 * Positions the welcome window by a fixed priority: the person's own place if a screen can still
 * show it, else the corner, else the centre. place() first calls observe(), which compares the
 * window with the reference left by the last placement and stores any move by the person. After
 * moving the window, place() sets a new reference for the next comparison.
 */
#include "FerrickPermissions/WelcomeWindowPlacer.h"

#include <algorithm>
#include <cmath>

namespace ferrick::permissions {

namespace {

/// The overlap of two rectangles; empty (zero size) when they do not overlap.
core::Rect intersection(const core::Rect &a, const core::Rect &b)
{
    const double minX = std::max(a.minX(), b.minX());
    const double maxX = std::min(a.maxX(), b.maxX());
    const double minY = std::max(a.minY(), b.minY());
    const double maxY = std::min(a.maxY(), b.maxY());
    // Rectangles that only touch at an edge count as not overlapping.
    if (maxX <= minX || maxY <= minY)
        return {};
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

} // namespace

WelcomeWindowPlacer::WelcomeWindowPlacer(Window window, WelcomeWindowPlaceStore store)
    : m_window(std::move(window))
    , m_store(store)
{
    // hostReference stays empty here, so observe() sees no move until a first placement or
    // setHostReference().
    m_memory.personsPlace = m_store.place();
}

void WelcomeWindowPlacer::observe()
{
    if (!m_window.isVisible())
        return;
    const std::optional<core::Point> old = m_memory.personsPlace;
    const core::Point now = m_window.topLeft();
    // Each axis is tested alone. With a reference of (100, 500), a window at (101, 501) has not
    // moved, but one at (101.5, 500) has.
    if (const std::optional<core::Point> reference = m_memory.hostReference;
        reference
        && (std::abs(now.x - reference->x) > moveTolerancePoints
            || std::abs(now.y - reference->y) > moveTolerancePoints)) {
        m_memory.personsPlace = now;
        m_memory.hostReference = now;
    }
    // Writes to the store only when the place changed.
    if (m_memory.personsPlace != old)
        m_store.setPlace(m_memory.personsPlace);
}

bool WelcomeWindowPlacer::isAcceptedBySomeScreen(core::Point place) const
{
    // The band the title bar would take there must be reachable on a screen.
    const core::Rect band{{place.x, place.y - titleBandHeightPoints},
                          {m_window.size().width, titleBandHeightPoints}};
    // One screen must hold the band's full height and 100 points of its width. On a frame from x 0
    // to 1440, a window 600 wide is accepted at x 1340 but not at 1341.
    for (const core::Rect &frame : m_window.visibleFrames()) {
        const core::Rect shared = intersection(band, frame);
        if (!shared.isEmpty() && shared.width() >= minimumAcceptedWidthPoints
            && shared.height() >= titleBandHeightPoints)
            return true;
    }
    return false;
}

void WelcomeWindowPlacer::place(bool standsAside, bool hubIsOnTheRight, bool animated)
{
    const std::optional<core::Rect> screen = m_window.screenVisibleFrame();
    if (!screen)
        return;
    observe();
    const bool visible = m_window.isVisible();
    // Saved before the branches below overwrite it; the last one needs the old value.
    const bool stoodAside = m_standsAside;

    // A place no screen accepts is only passed over, not forgotten, so it applies again once a
    // fitting screen is back.
    if (const std::optional<core::Point> place = m_memory.personsPlace; place && isAcceptedBySomeScreen(*place)) {
        m_standsAside = false;
        // The person's window stays where they left it.
        if (visible)
            return;
        m_window.setTopLeft(*place);
    } else if (standsAside) {
        m_standsAside = true;
        const core::Size size = m_window.size();
        // Takes the side opposite the hub. With a frame from 0 to 1440 and a width of 600, x is 20
        // or 820. A window too wide for the frame starts at its left edge.
        const double x = hubIsOnTheRight
            ? screen->minX() + asideInsetPoints
            : std::max(screen->maxX() - size.width - asideInsetPoints, screen->minX());
        const double y = std::max(screen->minY() + asideInsetPoints, screen->minY());
        const core::Point target{x, y};
        const core::Point topLeft = m_window.topLeft();
        // moveToCorner works with the bottom-left corner, so the top-left point is converted
        // before comparing.
        const core::Point origin{topLeft.x, topLeft.y - size.height};
        if (origin != target)
            m_window.moveToCorner(target, animated && visible && !m_window.reduceMotion());
    } else {
        m_standsAside = false;
        // A visible window is centred again only when it comes back from the corner.
        if (visible && !stoodAside)
            return;
        m_window.center();
    }
    // Later observe() calls measure the person's moves from this point.
    m_memory.hostReference = m_window.topLeft();
}

} // namespace ferrick::permissions

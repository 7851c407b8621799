/*
 * Runs one left-button gesture at a time: a press records the pointer and the button's frame, drag
 * events move the button, and the release decides between a click and a drop. Positions are worked
 * out from the frame at the press plus the whole distance since, so errors do not add up from
 * event to event. The hooks run as `pressed`, then either `clicked` alone or `dragBegan`,
 * `moveButton`, `dropped` and `dragEnded`.
 */
#include "FerrickHub/BubbleDragController.h"

#include "FerrickHub/BubbleGeometry.h"

#include <cmath>

namespace ferrick::hub {

namespace {
template<typename F, typename... A>
void call(const F &f, A &&...args)
{
    if (f)
        f(std::forward<A>(args)...);
}
} // namespace

BubbleDragController::BubbleDragController(Hooks hooks)
    : m_hooks(std::move(hooks))
{
}

void BubbleDragController::handle(platform::PanelMouseEventKind kind, core::Point point)
{
    using Kind = platform::PanelMouseEventKind;
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        return;
    switch (kind) {
    case Kind::LeftDown:
        m_frameAtPress = m_hooks.buttonFrame ? m_hooks.buttonFrame() : core::Rect{};
        m_dragBeganTold = false;
        m_tracker = {point, false};
        call(m_hooks.pressed);
        return;
    case Kind::LeftDragged: {
        if (!m_tracker.pressPoint)
            return;
        const double dx = point.x - m_tracker.pressPoint->x;
        const double dy = point.y - m_tracker.pressPoint->y;
        if (!m_tracker.isDragging) {
            // The distance is a straight line: a move of (3, 2) is about 3.6 and still a press,
            // (3, 3) is about 4.2 and starts the drag. The flag then stays set, so coming back
            // near the press point does not turn the drag into a click.
            if (std::hypot(dx, dy) < dragThreshold)
                return;
            m_tracker.isDragging = true;
        }
        if (!m_dragBeganTold) {
            m_dragBeganTold = true;
            call(m_hooks.dragBegan);
        }
        call(m_hooks.moveButton, m_frameAtPress.offsetBy(dx, dy));
        return;
    }
    case Kind::LeftUp: {
        if (!m_tracker.pressPoint)
            return;
        // The state is copied and cleared before the hooks run, so a hook that reads `tracker()`
        // finds no press in progress.
        const BubbleDragTracker gesture = m_tracker;
        m_tracker = {};
        const double dx = point.x - gesture.pressPoint->x;
        const double dy = point.y - gesture.pressPoint->y;
        if (!gesture.isDragging && std::hypot(dx, dy) < dragThreshold) {
            call(m_hooks.clicked);
            return;
        }
        // A release far from the press can arrive with no drag event before it; `dragBegan` is
        // then told here, so that `dropped` never comes without it.
        if (!m_dragBeganTold) {
            m_dragBeganTold = true;
            call(m_hooks.dragBegan);
        }
        const core::Rect final = m_frameAtPress.offsetBy(dx, dy);
        call(m_hooks.moveButton, final);
        const core::Rect visible = m_hooks.visibleFrame ? m_hooks.visibleFrame() : core::Rect{};
        call(m_hooks.dropped, BubbleGeometry::dropAnchor(final, visible));
        m_dragBeganTold = false;
        call(m_hooks.dragEnded);
        return;
    }
    case Kind::RightDown:
        return;
    }
}

} // namespace ferrick::hub

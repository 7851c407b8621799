#pragma once

#include "FerrickHub/BubbleAnchor.h"

#include "FerrickCoreTypes/Geometry.h"
#include "Platform/PanelWindow.h"

#include <functional>
#include <optional>

namespace ferrick::hub {

/// The gesture state: where the left button went down (none while no press is
/// in progress) and whether the press has become a drag.
struct BubbleDragTracker {
    std::optional<core::Point> pressPoint;
    bool isDragging = false;
    friend bool operator==(const BubbleDragTracker &, const BubbleDragTracker &) = default;
};

/// Turns the left-button events on the bubble's button into press, click,
/// drag and drop callbacks. A press that moves 4 points or more becomes a
/// drag; a release closer than that is a click. Main thread only; the hooks
/// run synchronously inside `handle`.
class BubbleDragController
{
public:
    static constexpr double dragThreshold = 4;

    struct Hooks {
        std::function<core::Rect()> buttonFrame;
        std::function<core::Rect()> visibleFrame;
        std::function<void(const core::Rect &)> moveButton;
        std::function<void(const BubbleAnchor &)> dropped;
        std::function<void()> pressed;
        std::function<void()> clicked;
        /// Once per gesture.
        std::function<void()> dragBegan;
        /// Always after `dropped`.
        std::function<void()> dragEnded;
    };

    explicit BubbleDragController(Hooks hooks);

    /// Advances the gesture; `point` is the pointer in screen coordinates. A
    /// right press is ignored, and so is a point that is not finite.
    void handle(platform::PanelMouseEventKind kind, core::Point point);

    const BubbleDragTracker &tracker() const { return m_tracker; }

private:
    Hooks m_hooks;
    BubbleDragTracker m_tracker;
    core::Rect m_frameAtPress;
    bool m_dragBeganTold = false;
};

} // namespace ferrick::hub

#pragma once

#include "FerrickCoreTypes/Geometry.h"
#include "FerrickCore/HubPresentationState.h"

#include <QString>

#include <functional>
#include <memory>

namespace ferrick::hub {

/// The "Open Ondrel" label over the orb: its text and placement.
namespace BubbleTooltip {
inline const QString text = QStringLiteral("Open Ondrel");
inline constexpr double height = 22;
inline constexpr double hoverDelaySeconds = 0.5;
/// Above the button when there is room for it and 8 points on each side of
/// it, else below; horizontally centred on the button and kept 8 points
/// inside the visible frame; rounded to whole points.
core::Rect frame(const core::Rect &button, const core::Rect &visibleFrame, core::Size size);
} // namespace BubbleTooltip

/// When the tooltip shows: after the pointer rested on the compact orb for
/// half a second; hidden on exit, press, drag start or any other state.
/// Main thread only.
class BubbleTooltipModel final
{
public:
    using Cancel = std::function<void()>;
    using Schedule = std::function<Cancel(double seconds, std::function<void()> action)>;

    BubbleTooltipModel(Schedule schedule, std::function<void()> show, std::function<void()> hide);
    ~BubbleTooltipModel();

    void hoverChanged(bool hovering);
    void pressed();
    void dragBegan() { pressed(); }
    /// The surface's state; any state but compact hides the tooltip.
    void setState(core::HubPresentationState state);
    bool isVisible() const { return m_isVisible; }

private:
    void cancelAndHide();
    void startTimerIfAllowed();

    bool m_isVisible = false;
    Schedule m_schedule;
    std::function<void()> m_show;
    std::function<void()> m_hide;
    bool m_hovering = false;
    core::HubPresentationState m_state = core::HubPresentationState::Hidden;
    Cancel m_cancelTimer;
    std::shared_ptr<BubbleTooltipModel *> m_self;
};

} // namespace ferrick::hub
